// The least a Qt 6 program with a window does, to set Corvatine's figures against: a window of
// Corvatine's size centred on the display, the screen's corner painted in the colour the
// measurement looks for and one line of text repainted every second. Built with
// WITH_FORM_CONTROLS, it also holds the controls of Corvatine's form (FormControls.cpp).

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>

#ifdef WITH_FORM_CONTROLS
void AddFormControls(QWidget& window);
#endif

namespace {

class BareWindow : public QWidget {
public:
    BareWindow() {
        setFixedSize(176, 315);
        move(QGuiApplication::primaryScreen()->geometry().center() - rect().center());
#ifdef WITH_FORM_CONTROLS
        AddFormControls(*this);
#endif
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { update(0, 0, 176, 30); });
        timer->start(1000);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(0, 0, 176, 132, QColor(255, 0, 255));
        painter.drawText(8, 20, QTime::currentTime().toString());
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.show();
    return application.exec();
}
