#pragma once

#include "DrComment.h"
#include "DrDimension.h"
#include "DrLine.h"
#include "DrMgr.h"
#include "DrTextBox.h"
#include "XmlNode.h"

// Reads the annotation block of a photograph element of the product description back into its
// list: comments, lines and text boxes, in document order.
class CCommentListReader
{
public:
    // Empties the list, then appends a line for every "Line" child of "comment"/"list", a
    // dimension for every "Dimension" child, a text box for every "TextBox" child and a comment for
    // every other child that reads as one; the rest is skipped. A missing block leaves the list
    // empty.
    static void ReadCommentList(CDrMgr &list, const CXmlNodePtr &photoElement);
    // Fills the comment from an element with "x", "y" and "text" children; false when one is
    // missing (the comment is then left unchanged).
    static bool ReadComment(CDrComment &comment, const CXmlNodePtr &element);
    // Fills the line from a "Line" element's x1, y1, x2, y2, color ("#BBGGRR", the Windows
    // value) and thickness attributes; false when an end is missing or implausible.
    static bool ReadLine(CDrLine &line, const CXmlNodePtr &element);
    // A "Dimension" element: a line's attributes and unit ("mm" or "inch"; millimetres when
    // missing or anything else).
    static bool ReadDimension(CDrDimension &dimension, const CXmlNodePtr &element);
    // Fills the box from a "TextBox" element: x, y, width, height, font, size, align, textColor,
    // lineColor, lineWidth, backColor and the text as content. False when the place or size is
    // missing or implausible; a style value out of range keeps its default.
    static bool ReadTextBox(CDrTextBox &box, const CXmlNodePtr &element);
};
