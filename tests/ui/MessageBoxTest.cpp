/*
 * Checks the message boxes at two levels. First a recorder stands in for the service, showing
 * which title, text and icon each convenience function passes on. Then the Qt service shows real
 * modal boxes, which ShowAndClose inspects and dismisses from a timer while Show is blocking.
 */
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/QtText.h"
#include "support/widgets/QtTestApp.h"

namespace {

TEST(MessageBoxTest, ConvenienceBoxesGoToTheInstalledService) {
    // This name becomes the title of the plain message below, where it is compared in its
    // Windows-1252 form.
    EnsureQApplication().setApplicationName(QString::fromUtf8("Movimentação"));
    RecordingMessageBoxes boxes;
    {
        ScopedMessageBoxes scope(boxes);
        EXPECT_EQ(&MessageBoxes(), &boxes);
        ShowInformationBox("Produto n\xE3o encontrado");
        ShowErrorBox("Falhou\rdetalhe");
        ShowPlainMessage("Pronto");
        MessageBoxes().Show("T", "", TMsgIcon::Warning);
    }
    EXPECT_NE(&MessageBoxes(), &boxes);
    ASSERT_EQ(boxes.Boxes.size(), 4u);
    EXPECT_EQ(boxes.Boxes[0].Title, "Informa\xE7\xE3o");
    EXPECT_EQ(boxes.Boxes[0].Text, "Produto n\xE3o encontrado");
    EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Information);
    EXPECT_EQ(boxes.Boxes[1].Title, "Erro");
    EXPECT_EQ(boxes.Boxes[1].Text, "Falhou\rdetalhe");
    EXPECT_EQ(boxes.Boxes[1].Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes.Boxes[2].Title, "Movimenta\xE7\xE3o");
    EXPECT_EQ(boxes.Boxes[2].Icon, TMsgIcon::None);
    EXPECT_EQ(boxes.Boxes[3].Icon, TMsgIcon::Warning);

    // Null takes the recorder out of service again. The recorder is a local, so leaving it
    // installed would leave a dangling pointer for later tests.
    SetMessageBoxes(&boxes);
    SetMessageBoxes(nullptr);
    EXPECT_NE(&MessageBoxes(), &boxes);
}

// Holds copies of the values, since they are compared after the box has closed. Format starts as
// AutoText, so the PlainText check cannot pass on the default.
struct TSeenBox {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextFormat Format = Qt::AutoText;
    QStringList Buttons;
    bool Modal = false;
};

// Shows a box through the Qt service and closes it from a timer, noting what it showed.
TSeenBox ShowAndClose(const AnsiString& title, const AnsiString& text, TMsgIcon icon) {
    EnsureQApplication();
    TSeenBox seen;
    QTimer poll;
    // Show returns only once the box closes, so the inspection has to run from inside the modal
    // event loop. Capturing by reference works because the timer is destroyed before the result it
    // fills.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick can come while no message box is the active modal widget; the next one tries
        // again.
        if (!box) return;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Icon = box->icon();
        seen.Format = box->textFormat();
        seen.Modal = box->isModal();
        for (QAbstractButton* b : box->buttons())
            seen.Buttons << b->text();
        // The click ends the modal loop and lets Show return, so everything must be read before
        // it.
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    MessageBoxes().Show(title, text, icon);
    return seen;
}

TEST(MessageBoxTest, QtBoxShowsTitleTextIconAndOneOkButton) {
    // The lone carriage return in the text reaches the box as a line feed.
    const TSeenBox error = ShowAndClose("Erro", "N\xE3o foi poss\xEDvel conectar\rfalse", TMsgIcon::Error);
    EXPECT_EQ(error.Title, "Erro");
    EXPECT_EQ(error.Text, QString::fromUtf8("Não foi possível conectar\nfalse"));
    EXPECT_EQ(error.Icon, QMessageBox::Critical);
    EXPECT_EQ(error.Buttons, QStringList{"OK"});
    EXPECT_TRUE(error.Modal);

    // Each CR LF pair becomes one line feed, so two pairs give two, not four. The tags stay
    // visible as characters because the format is plain text.
    const TSeenBox info = ShowAndClose("Informa\xE7\xE3o", "<b>x</b>\r\n\r\ny", TMsgIcon::Information);
    EXPECT_EQ(info.Title, QString::fromUtf8("Informação"));
    EXPECT_EQ(info.Icon, QMessageBox::Information);
    EXPECT_EQ(info.Format, Qt::PlainText);
    EXPECT_EQ(info.Text, "<b>x</b>\n\ny");

    EXPECT_EQ(ShowAndClose("A", "b", TMsgIcon::Warning).Icon, QMessageBox::Warning);
    EXPECT_EQ(ShowAndClose("A", "b", TMsgIcon::None).Icon, QMessageBox::NoIcon);
}

} // namespace
