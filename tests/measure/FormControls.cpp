// The controls of Corvatine's form in their places and in its window font, made with nothing
// but Qt. In the bare window they make the controls window: its figures beside the bare
// window's are the share of start-up and memory that comes with the controls themselves;
// Corvatine's beside these are the share of the program.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <utility>

void AddFormControls(QWidget& window) {
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    windowFont.setPixelSize(11);
    windowFont.setBold(true);
    window.setFont(windowFont);

    auto* modes = new QButtonGroup(&window);
    for (const auto& [caption, place] : {std::pair{"Graph Mode", QRect(8, 144, 89, 17)},
                                         std::pair{"Text Mode", QRect(8, 168, 89, 17)},
                                         std::pair{"STOP", QRect(8, 192, 65, 17)}}) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), &window);
        button->setGeometry(place);
        modes->addButton(button);
    }
    modes->buttons().constFirst()->setChecked(true);
    for (const auto& [caption, place] : {std::pair{"Bold", QRect(119, 168, 49, 17)},
                                         std::pair{"Full String", QRect(87, 192, 81, 17)}}) {
        auto* box = new QCheckBox(QString::fromLatin1(caption), &window);
        box->setGeometry(place);
        box->setLayoutDirection(Qt::RightToLeft);
        box->setChecked(true);
    }
    for (const auto& [caption, place] :
         {std::pair{"Color", QRect(117, 145, 30, 13)}, std::pair{"X", QRect(56, 252, 9, 13)},
          std::pair{"Y", QRect(56, 284, 9, 13)}}) {
        (new QLabel(QString::fromLatin1(caption), &window))->setGeometry(place);
    }
    for (const auto& [caption, place] : {std::pair{"LOGO", QRect(104, 248, 65, 25)},
                                         std::pair{"Clear", QRect(104, 280, 65, 25)}}) {
        (new QPushButton(QString::fromLatin1(caption), &window))->setGeometry(place);
    }
    for (const auto& [place, top] :
         {std::pair{QRect(8, 248, 41, 22), 176}, std::pair{QRect(8, 280, 41, 22), 132}}) {
        auto* spin = new QSpinBox(&window);
        spin->setGeometry(place);
        spin->setRange(0, top);
    }
    auto* fonts = new QComboBox(&window);
    fonts->setGeometry(8, 216, 161, 21);
    fonts->setLineEdit(new QLineEdit(fonts));
    fonts->setInsertPolicy(QComboBox::NoInsert);
    fonts->addItems(QFontDatabase::families());
    fonts->setEditText(QStringLiteral("Courier"));
}
