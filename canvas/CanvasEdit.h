#pragma once

// What a finished edit on the canvas was: one per drag (on release), per text (when its
// editing ends), per crop and per colour change. The document names its undo step after it.
enum class CanvasEdit {
    AnnotationAdded = 1,
    AnnotationChanged = 2, // moved or resized
    AnnotationRemoved = 3,
    Text = 4, // a text box's text
    Crop = 5,
    Colour = 6,
};
