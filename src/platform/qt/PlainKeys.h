#pragma once
// Boxes that hold only Latin letters, digits and their punctuation (coordinates, letter strings,
// serial numbers) take plain keys: an input method switched on for the rest of the program (fcitx5
// or IBus with pinyin) never starts a composition in them nor turns a key into a Chinese
// character, so "a1" stays "a1" and Enter still reaches the box.

class QWidget;

namespace velkora {

// Takes `box` out of the input method's hands. Before they take a key, the front ends of fcitx5
// and IBus ask the focused widget whether it accepts an input method (Qt::ImEnabled); a QLineEdit
// answers yes whenever it is enabled, whatever its Qt::WA_InputMethodEnabled attribute says, so
// the box answers no through an event filter, with the attribute off and hints that say Latin only
// for any input method that looks at them all the same. Its key events then reach it as they are.
void takePlainKeys(QWidget* box);

} // namespace velkora
