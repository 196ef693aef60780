#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>

#include "app/web_address.h"

QString ApplicationTitle() {
    return QString::fromUtf8("Tovalin 澜页");
}

std::unique_ptr<QMessageBox> MessageBox(TBoxKind kind, const QString& caption,
                                        const QString& text) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (kind == TBoxKind::Question) {
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
    } else if (kind == TBoxKind::Error) {
        icon = QMessageBox::Critical;
    }
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), buttons,
                                             QApplication::activeWindow());
    // Qt guesses rich text from the first tag it sees; these texts are never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box's own label would hand a link to the desktop; plain text has none, and nothing
    // is to open from here in any case.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setOpenExternalLinks(false);
    }
    return box;
}

namespace {

QMessageBox::StandardButton Run(TBoxKind kind, const QString& caption, const QString& text) {
    const std::unique_ptr<QMessageBox> box = MessageBox(kind, caption, text);
    return Dialogs().runBox ? Dialogs().runBox(*box) : QMessageBox::NoButton;
}

DialogSeams RealDialogs() {
    DialogSeams seams;
    seams.runBox = [](QMessageBox& box) {
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    seams.showMessage = [](const QString& text) { Run(TBoxKind::Plain, ApplicationTitle(), text); };
    seams.askYesNo = [](const QString& text, const QString& caption) {
        return Run(TBoxKind::Question, caption, text) == QMessageBox::Yes;
    };
    seams.showError = [](const QString& text) { Run(TBoxKind::Error, ApplicationTitle(), text); };
    seams.openAddress = [](const std::string& address) {
        // A web address goes over exactly as the page wrote it, as one argument (no shell, no
        // rewriting into a guessed address); anything else is refused here too.
        if (!IsWebAddress(address)) {
            throw EAddressRefused(address);
        }
        (void)QProcess::startDetached(
            QStringLiteral("xdg-open"),
            {QString::fromLocal8Bit(address.data(), static_cast<qsizetype>(address.size()))});
    };
    seams.saveFileName = [](const QString& caption, const QString& suggestedPath,
                            const QString& filters, QString* chosenFilter) {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedPath,
                                            filters, chosenFilter);
    };
    return seams;
}

}  // namespace

DialogSeams& Dialogs() {
    static DialogSeams seams = RealDialogs();
    return seams;
}
