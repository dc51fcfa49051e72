#include "CommentListReader.h"

#include "XmlNodes.h"

#include <memory>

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
    double ends[4] = {};
    const char *const names[4] = {"x1", "y1", "x2", "y2"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        ends[i] = element->GetAttribute(QLatin1String(names[i])).toDouble(&ok);
        if (!ok || !IsPlausibleImageCoordinate(ends[i]))
            return false;
    }
    line.X1 = ends[0];
    line.Y1 = ends[1];
    line.X2 = ends[2];
    line.Y2 = ends[3];
    const QString colour = element->GetAttribute(QStringLiteral("color"));
    bool colourOk = false;
    const uint value
        = colour.startsWith(QLatin1Char('#')) ? colour.mid(1).toUInt(&colourOk, 16) : 0;
    if (colourOk && value <= 0xFFFFFF)
        line.Properties.Color = static_cast<int>(value);
    // Widths the panel offers are 1 to 5 pixels; anything else keeps the default.
    const int thickness = element->GetAttributeInt(QStringLiteral("thickness"), 0);
    if (thickness >= 1 && thickness <= 5)
        line.Properties.Thickness = thickness;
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
        auto comment = std::make_unique<CDrComment>(&list);
        if (ReadComment(*comment, child))
            list.AddTail(comment.release());
    }
}
