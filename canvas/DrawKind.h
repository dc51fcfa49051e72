#pragma once

// The kinds of annotation, as CDrObject::GetType reports them (and the property records that
// style them report theirs). The numbers are those the windows and earlier versions use.
enum class DrawKind : int {
    None = 0,
    TextBox = 1,
    Line = 2,
    Comment = 3,
    Cut = 5,
    // A line that labels itself with its real length from the photograph's scale.
    Dimension = 6,
};
