#pragma once
// Modal dialogs and the system's address opener. Everything the window shows modally or hands to
// the desktop goes through these seams, so tests can answer and record them.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>

struct DialogSeams {
    // Plain message box with an OK button; caption: the application title.
    std::function<void(const QString& text)> showMessage;
    // Yes/No box with the question icon; returns true for Yes.
    std::function<bool(const QString& text, const QString& caption)> askYesNo;
    // The default error display: stop icon, OK, caption: the application title.
    std::function<void(const QString& text)> showError;
    // Hands a web address (http, https), unchanged, to the system's opener; the result is
    // ignored. Anything else raises EAddressRefused.
    std::function<void(const std::string& address)> openAddress;
    // Runs a box built by MessageBox modally and returns the button pressed; the three boxes
    // above go through it, so a test can look at the real box instead of answering for it.
    std::function<QMessageBox::StandardButton(QMessageBox& box)> runBox;
    // The save dialog: the file chosen (empty when cancelled); `filters` as ";;"-separated
    // "NAME (*.ext)" entries, `chosenFilter` in: the one offered first, out: the one picked.
    std::function<QString(const QString& caption, const QString& suggestedPath,
                          const QString& filters, QString* chosenFilter)>
        saveFileName;
};

// The boxes of the seams above. Their texts often carry what a page wrote (an address, a
// version), so they are plain text: no markup is drawn and nothing in them is a link.
enum class TBoxKind {
    Plain,     // the plain message box: OK, no icon
    Question,  // Yes and No with the question icon
    Error,     // the default error display: OK with the stop icon
};
std::unique_ptr<QMessageBox> MessageBox(TBoxKind kind, const QString& caption, const QString& text);

// The seams in force; they start as the real dialogs and opener.
DialogSeams& Dialogs();

// "Tovalin 澜页": the taskbar's text and the caption of the plain and error message boxes. It is
// not given to Qt as the application's display name, which Qt would append to every caption
// (the update question's caption is exactly "温馨提醒").
QString ApplicationTitle();
