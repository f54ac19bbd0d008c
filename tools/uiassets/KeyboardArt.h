// The perspective keyboard's key pictures: one picture per (keyboard type, layer, variation), drawn
// from the keyboard's own geometry at the layer's frame size and the type's height, at a given scale.
// White keys are perspective quadrilaterals between the back and front edges with a front face, black
// keys darker raised prisms ending at the black keys' front line; a pressed key is darker and lowered.
// Every key is drawn through the inverse of the type's touch offset, so it is hit where it is drawn,
// and a white key shown by two layers is drawn identically in both. The registry recognises the seven
// name formats; the pictures are drawn on request (they are not written into the bundle).
#pragma once

#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace orvane::tools::uiassets {

// The seven name formats ("AP_Keyboard_%@%d_%d" ...), by keyboard type.
const std::vector<std::string>& keyboardPictureFormats();
bool isKeyboardPictureFormat(const std::string& format);

struct KeyboardPictureId {
    int type = 0;      // 0..6
    int layer = 0;     // 0..20
    int variation = 0; // 0..7
};
// The picture's name, e.g. "AP_Keyboard_C3_0" for type 0, layer 0, variation 0.
std::string keyboardPictureName(const KeyboardPictureId& id);
// The id a name stands for; false when the name is not a keyboard picture's.
bool parseKeyboardPictureName(const std::string& name, KeyboardPictureId& id);
bool isKeyboardPictureName(const std::string& name);

// Draws a picture at `scale` pixels per point; an empty image for an id out of range or a scale outside
// 0.5..4.
platform::ui::Image drawKeyboardPicture(const KeyboardPictureId& id, double scale);
// The same by name; an empty image when the name is not a keyboard picture's.
platform::ui::Image keyboardPicture(const std::string& name, double scale);

} // namespace orvane::tools::uiassets
