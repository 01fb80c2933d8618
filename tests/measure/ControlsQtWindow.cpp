// What Qt alone costs for Corvatine's form: the bare window of BareQtWindow.cpp with the same
// controls in the same places and in the same window font, written with nothing but Qt. Its
// figures beside the bare window's are the share of start-up and memory that comes with the
// controls themselves; Corvatine's beside these are the share of the program.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

class ControlsWindow : public QWidget {
public:
    ControlsWindow() {
        setFixedSize(176, 315);
        move(QGuiApplication::primaryScreen()->geometry().center() - rect().center());
        QFont windowFont(QStringLiteral("MS Sans Serif"));
        windowFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
        windowFont.setPixelSize(11);
        windowFont.setBold(true);
        setFont(windowFont);

        auto* modes = new QButtonGroup(this);
        for (const auto& [caption, place] : {std::pair{"Graph Mode", QRect(8, 144, 89, 17)},
                                             std::pair{"Text Mode", QRect(8, 168, 89, 17)},
                                             std::pair{"STOP", QRect(8, 192, 65, 17)}}) {
            auto* button = new QRadioButton(QString::fromLatin1(caption), this);
            button->setGeometry(place);
            modes->addButton(button);
        }
        modes->buttons().constFirst()->setChecked(true);
        for (const auto& [caption, place] : {std::pair{"Bold", QRect(119, 168, 49, 17)},
                                             std::pair{"Full String", QRect(87, 192, 81, 17)}}) {
            auto* box = new QCheckBox(QString::fromLatin1(caption), this);
            box->setGeometry(place);
            box->setLayoutDirection(Qt::RightToLeft);
            box->setChecked(true);
        }
        for (const auto& [caption, place] : {std::pair{"Color", QRect(117, 145, 30, 13)},
                                             std::pair{"X", QRect(56, 252, 9, 13)},
                                             std::pair{"Y", QRect(56, 284, 9, 13)}}) {
            (new QLabel(QString::fromLatin1(caption), this))->setGeometry(place);
        }
        for (const auto& [caption, place] : {std::pair{"LOGO", QRect(104, 248, 65, 25)},
                                             std::pair{"Clear", QRect(104, 280, 65, 25)}}) {
            (new QPushButton(QString::fromLatin1(caption), this))->setGeometry(place);
        }
        for (const auto& [place, top] : {std::pair{QRect(8, 248, 41, 22), 176},
                                         std::pair{QRect(8, 280, 41, 22), 132}}) {
            auto* spin = new QSpinBox(this);
            spin->setGeometry(place);
            spin->setRange(0, top);
        }
        auto* fonts = new QComboBox(this);
        fonts->setGeometry(8, 216, 161, 21);
        fonts->setLineEdit(new QLineEdit(fonts));
        fonts->setInsertPolicy(QComboBox::NoInsert);
        fonts->addItems(QFontDatabase::families());
        fonts->setEditText(QStringLiteral("Courier"));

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
    ControlsWindow window;
    window.show();
    return application.exec();
}
