#pragma once
// The language and font of the whole interface, set once the QApplication exists: the program's
// and Qt's own texts (the standard buttons 确定, 取消, 是, 否, the edit boxes' menus) in
// Chinese, and a face with Chinese glyphs.

namespace velkora {

// Returns false when Qt's Chinese translation is not installed (Qt's texts then stay English).
bool setUpChineseInterface();

} // namespace velkora
