#include "CommentListReader.h"

#include "XmlNodes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// "#BBGGRR" (the Windows value), or "none" (-1) where `noneAllowed`; nullopt for anything else.
std::optional<int> ReadColour(const QString &text, bool noneAllowed)
{
    if (noneAllowed && text == QLatin1String("none"))
        return -1;
    bool ok = false;
    const uint value = text.startsWith(QLatin1Char('#')) ? text.mid(1).toUInt(&ok, 16) : 0;
    if (!ok || value > 0xFFFFFF)
        return std::nullopt;
    return static_cast<int>(value);
}

// Four numeric attributes, each a plausible image coordinate; nothing when one is missing or
// out of range (a downloaded description may hold anything).
std::optional<std::array<double, 4>> Coordinates(const CXmlNodePtr &element,
                                                 const std::array<const char *, 4> &names)
{
    std::array<double, 4> values {};
    for (size_t i = 0; i < names.size(); ++i) {
        bool ok = false;
        values[i] = element->GetAttribute(QLatin1String(names[i])).toDouble(&ok);
        if (!ok || !IsPlausibleImageCoordinate(values[i]))
            return std::nullopt;
    }
    return values;
}

// A whole number attribute within [low, high], else the fallback.
int IntIn(const CXmlNodePtr &element, const char *name, int low, int high, int fallback)
{
    const int value = element->GetAttributeInt(QLatin1String(name), low - 1);
    return value >= low && value <= high ? value : fallback;
}

} // namespace

bool CCommentListReader::ReadComment(CDrComment &comment, const CXmlNodePtr &element)
{
    if (!element || element->IsNull())
        return false;
    CXmlNodePtr x = element->GetChild(QStringLiteral("x"));
    CXmlNodePtr y = element->GetChild(QStringLiteral("y"));
    CXmlNodePtr text = element->GetChild(QStringLiteral("text"));
    if (x->IsNull() || y->IsNull() || text->IsNull())
        return false;
    comment.X = x->GetDouble(0.0);
    comment.Y = y->GetDouble(0.0);
    // A downloaded description may hold anything; a comment far outside any photograph is dropped.
    if (!IsPlausibleImageCoordinate(comment.X) || !IsPlausibleImageCoordinate(comment.Y))
        return false;
    comment.SetText(text->GetString());
    return true;
}

bool CCommentListReader::ReadLine(CDrLine &line, const CXmlNodePtr &element)
{
    if (!element || element->IsNull())
        return false;
    const auto ends = Coordinates(element, {"x1", "y1", "x2", "y2"});
    if (!ends)
        return false;
    line.X1 = (*ends)[0];
    line.Y1 = (*ends)[1];
    line.X2 = (*ends)[2];
    line.Y2 = (*ends)[3];
    if (const auto colour = ReadColour(element->GetAttribute(QStringLiteral("color")), false))
        line.Properties.Color = *colour;
    // Widths the panel offers are 1 to 5 pixels; anything else keeps the default.
    const int thickness = element->GetAttributeInt(QStringLiteral("thickness"), 0);
    if (thickness >= 1 && thickness <= 5)
        line.Properties.Thickness = thickness;
    return true;
}

bool CCommentListReader::ReadDimension(CDrDimension &dimension, const CXmlNodePtr &element)
{
    if (!ReadLine(dimension, element))
        return false;
    dimension.Unit = element->GetAttribute(QStringLiteral("unit")) == QLatin1String("inch")
        ? LengthUnit::Inch
        : LengthUnit::Millimetre;
    return true;
}

bool CCommentListReader::ReadTextBox(CDrTextBox &box, const CXmlNodePtr &element)
{
    if (!element || element->IsNull())
        return false;
    const auto place = Coordinates(element, {"x", "y", "width", "height"});
    if (!place)
        return false;
    box.X = (*place)[0];
    box.Y = (*place)[1];
    // The size is in screen pixels: kept between the smallest box a drag leaves and a size no
    // screen needs, so a damaged file cannot make a box nobody can grab.
    box.Width = std::clamp((*place)[2], CDrTextBox::MinWidth, CDrTextBox::MaxSize);
    box.Height = std::clamp((*place)[3], CDrTextBox::MinHeight, CDrTextBox::MaxSize);
    CTextBoxPropInfo &style = box.Properties;
    const QString font = element->GetAttribute(QStringLiteral("font")).trimmed();
    if (!font.isEmpty() && font.size() <= 64)
        style.FontName = font;
    style.FontSize = IntIn(element, "size", 1, 400, style.FontSize);
    style.Align = IntIn(element, "align", 1, 3, style.Align);
    style.LineWidth = IntIn(element, "lineWidth", 0, 50, style.LineWidth);
    if (const auto c = ReadColour(element->GetAttribute(QStringLiteral("textColor")), false))
        style.TextColor = *c;
    if (const auto c = ReadColour(element->GetAttribute(QStringLiteral("lineColor")), true))
        style.LineColor = *c;
    if (const auto c = ReadColour(element->GetAttribute(QStringLiteral("backColor")), true))
        style.BackColor = *c;
    box.Text = element->GetString();
    return true;
}

void CCommentListReader::ReadCommentList(CDrMgr &list, const CXmlNodePtr &photoElement)
{
    list.RemoveAll();
    if (!photoElement || photoElement->IsNull())
        return;
    CXmlNodePtr block = photoElement->GetChild(QStringLiteral("comment"));
    CXmlNodePtr items = block->GetChild(QStringLiteral("list"));
    if (items->IsNull())
        return;
    CXmlNodesPtr children = items->GetChildren();
    for (int i = 0; i < children->GetCount(); ++i) {
        const CXmlNodePtr child = children->GetItem(i);
        // Lines are part of the user's work like comments: a package opened again keeps them.
        if (child->GetName() == QLatin1String("Line")) {
            auto line = std::make_unique<CDrLine>(&list);
            if (ReadLine(*line, child))
                list.AddTail(line.release());
            continue;
        }
        if (child->GetName() == QLatin1String("Dimension")) {
            auto dimension = std::make_unique<CDrDimension>(&list);
            if (ReadDimension(*dimension, child))
                list.AddTail(dimension.release());
            continue;
        }
        if (child->GetName() == QLatin1String("TextBox")) {
            auto box = std::make_unique<CDrTextBox>(&list);
            if (ReadTextBox(*box, child))
                list.AddTail(box.release());
            continue;
        }
        auto comment = std::make_unique<CDrComment>(&list);
        if (ReadComment(*comment, child))
            list.AddTail(comment.release());
    }
}
