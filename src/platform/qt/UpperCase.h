#pragma once
// The upper-case boxes: every Latin letter a to z that enters the box, typed, pasted, dropped or
// committed by an input method, goes in as a capital. Other characters pass unchanged.

#include <QValidator>

class QLineEdit;

namespace velkora {

class UpperLatinValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Makes `box` an upper-case box.
void makeUpperCase(QLineEdit* box);

} // namespace velkora
