#pragma once
// fcitx5 switched off in the focused field for as long as typing needs it, through its own D-Bus
// controller. Typed from keys bound to their Unicode keysyms, letters pass every input method, but
// fcitx5's Chinese punctuation still turns ASCII punctuation into full-width forms (",", "." into
// "，", "。"): for an answer holding such a character fcitx5 is off while the target reads the keys,
// then on again as it was. Nothing happens where fcitx5 does not run or is already off.

#include <QString>

namespace velkora {

class Fcitx5Pause {
public:
    Fcitx5Pause();
    ~Fcitx5Pause(); // switches back on
    Fcitx5Pause(const Fcitx5Pause&) = delete;
    Fcitx5Pause& operator=(const Fcitx5Pause&) = delete;

    // Switches fcitx5 off in the focused field if it is on there. True while it is off through us.
    bool switchOff();
    // Switches it on again if switchOff() turned it off.
    void switchBackOn();
    bool switchedOff() const { return switchedOff_; }

private:
    QString connectionName_;
    bool connected_ = false;
    bool switchedOff_ = false;
};

} // namespace velkora
