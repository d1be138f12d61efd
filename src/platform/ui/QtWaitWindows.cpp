// The product's wait window: a frameless, always-on-top yellow window of 300 x 40 at the bottom
// left of the primary screen, holding one bevelled panel with a centred caption.
#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "platform/ui/QtText.h"
#include "platform/ui/WaitWindow.h"

namespace {

constexpr int WindowLeft = 10;
constexpr int WindowWidth = 300;
constexpr int WindowHeight = 40;
constexpr int DistanceFromBottom = 100;

void PaintYellow(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x00));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

class TQtWaitWindow : public IWaitWindow {
public:
    TQtWaitWindow() {
        FWindow = std::make_unique<QWidget>(nullptr,
                                            Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        FWindow->setObjectName(QStringLiteral("WaitWindow"));
        FWindow->setWindowTitle(toQString("Aguarde..."));
        // The user's window keeps the keyboard focus while the request runs.
        FWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        PaintYellow(*FWindow);

        auto* panel = new QLabel(toQString("Conectando ao WebServer"), FWindow.get());
        panel->setObjectName(QStringLiteral("WaitPanel"));
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignCenter);
        // A raised outer bevel around a lowered inner one.
        panel->setFrameStyle(QFrame::Box | QFrame::Raised);
        panel->setLineWidth(1);
        panel->setMidLineWidth(0);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(11);
        font.setBold(true);
        panel->setFont(font);
        PaintYellow(*panel);
        panel->setGeometry(0, 0, WindowWidth, WindowHeight);

        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenHeight = screen ? screen->geometry().height() : 0;
        FWindow->setGeometry(WindowLeft, screenHeight - DistanceFromBottom, WindowWidth, WindowHeight);

        FWindow->show();
        FWindow->raise();
        FWindow->repaint();
        // Nothing is processed while the request runs, so let the window system show it now.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    ~TQtWaitWindow() override { FWindow->hide(); }

private:
    std::unique_ptr<QWidget> FWindow;
};

// Without a window system there is nothing to show.
class TNoWaitWindow : public IWaitWindow {};

class TQtWaitWindows : public IWaitWindows {
public:
    std::unique_ptr<IWaitWindow> Create() override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return std::make_unique<TNoWaitWindow>();
        return std::make_unique<TQtWaitWindow>();
    }
};

} // namespace

IWaitWindows& QtWaitWindows() {
    static TQtWaitWindows windows;
    return windows;
}
