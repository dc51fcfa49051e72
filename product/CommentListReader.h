#pragma once

#include "DrComment.h"
#include "DrLine.h"
#include "DrMgr.h"
#include "XmlNode.h"

// Reads the annotation block of a photograph element of the product description back into its
// list: comments and lines, in document order. (Text boxes write nothing, so there is nothing
// to read for them.)
class CCommentListReader
{
public:
    // Empties the list, then appends a line for every "Line" child of "comment"/"list" and a
    // comment for every other child that reads as one; the rest is skipped. A missing block
    // leaves the list empty.
    static void ReadCommentList(CDrMgr &list, const CXmlNodePtr &photoElement);
    // Fills the comment from an element with "x", "y" and "text" children; false when one is
    // missing (the comment is then left unchanged).
    static bool ReadComment(CDrComment &comment, const CXmlNodePtr &element);
    // Fills the line from a "Line" element's x1, y1, x2, y2, color ("#BBGGRR", the Windows
    // value) and thickness attributes; false when an end is missing or implausible.
    static bool ReadLine(CDrLine &line, const CXmlNodePtr &element);
};
