#include "qt/QtMainWindow.h"

#include "qt/AppIcon.h"
#include "qt/Captions.h"
#include "qt/FontList.h"
#include "qt/ImageFrame.h"
#include "qt/ImagePixels.h"
#include "qt/PathText.h"
#include "qt/TextLines.h"
#include "qt/WindowPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace corvatine::qt {

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

const QString kIconTip = QStringLiteral("Corvatine");
constexpr QPoint kClockPlace{kClockX, kClockY};
const QColor kClockColor = QColor::fromRgb(kClockRgb32);

} // namespace

MainWindow::MainWindow(FormSeams seams, QWidget* parent)
    : QWidget(parent), seams_(std::move(seams)), form(*this, seams_.sources) {
    if (!seams_.errors) {
        seams_.errors = std::make_shared<MessageBoxReporter>(this);
    }
    createControls();
    connectHandlers();
    setTabOrder();
    // Placed before start-up runs, so an error box it raises is centred over the window.
    move(CentredFramePlace(QGuiApplication::primaryScreen()->virtualGeometry(), size()));
    form.Start();
}

MainWindow::~MainWindow() {
    // Tearing the window down hides it and moves the focus, and some controls signal on
    // that (the font box reports its text on losing the focus); by then the window is half
    // destroyed, so no handler may run any more.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    disconnect(seams_.notificationArea.get(), nullptr, this, nullptr);
}

void MainWindow::createControls() {
    setWindowTitle(QStringLiteral("Corvatine"));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kWindowGrey);
    setPalette(windowPalette);
    setAutoFillBackground(true);
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setFamilies(WindowFaceFamilies());
    windowFont.setPixelSize(11);
    windowFont.setBold(true);
    setFont(windowFont);

    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, 176, 132);

    QFont labelFont(QStringLiteral("Courier"));
    labelFont.setPixelSize(kTextLabelPixels);
    labelFont.setBold(true);
    QPalette labelPalette = palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    std::array<QLabel**, kTextLabelCount> screenLabels{&Label1, &Label2, &Label3,
                                                       &Label4, &Label5, &Label6};
    for (std::size_t i = 0; i < screenLabels.size(); ++i) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        // Cut at the screen's edge, a label keeps its text where a whole one would be.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFont(labelFont);
        label->setPalette(labelPalette);
        // Empty, a pixel on the screen, until text mode first shows it and it is measured:
        // measuring it now would match its font at start, for labels graph mode never shows.
        label->setGeometry(kTextLabelX, kTextLabelY + kTextLabelSpacing * static_cast<int>(i), 1,
                           1);
        *screenLabels[i] = label;
    }

    GraphRButton = new QRadioButton(QStringLiteral("Graph Mode"), this);
    GraphRButton->setGeometry(8, 144, 89, 17);
    Label9 = MakeLabel(this, QStringLiteral("Color"), {117, 145, 30, 13});
    Shape1 = new TShape(this);
    Shape1->setGeometry(155, 145, 14, 14);
    Shape1->setBrushColor(QColor(0, 255, 0));
    Shape1->setToolTip(QStringLiteral("Select Color"));
    TXTRButton = new QRadioButton(QStringLiteral("Text Mode"), this);
    TXTRButton->setGeometry(8, 168, 89, 17);
    BoldCHK = new QCheckBox(QStringLiteral("Bold"), this);
    BoldCHK->setGeometry(119, 168, 49, 17);
    STOPRButton = new QRadioButton(QStringLiteral("STOP"), this);
    STOPRButton->setGeometry(8, 192, 65, 17);
    FNameCHK = new QCheckBox(QStringLiteral("Full String"), this);
    FNameCHK->setGeometry(87, 192, 81, 17);
    for (QCheckBox* box : {BoldCHK, FNameCHK}) {
        box->setLayoutDirection(Qt::RightToLeft); // caption left of the box
        box->setChecked(true);
    }

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(8, 216, 161, 21);
    // Editable through a line edit of its own: setEditable() would also build the popup's
    // list view, scroll bars and frame now, close to a megabyte of resident memory for a
    // list the user may never open; the box builds them when it first drops down.
    ComboBox1->setLineEdit(new QLineEdit(ComboBox1));
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setToolTip(QStringLiteral("Select Font"));
    ComboBox1->setEditText(QStringLiteral("Courier"));

    XSpinEdit = new TSpinEdit(this);
    XSpinEdit->setGeometry(8, 248, 41, 22);
    XSpinEdit->setRange(0, 176);
    XSpinEdit->setValue(10);
    Label7 = MakeLabel(this, QStringLiteral("X"), {56, 252, 9, 13});
    OpenBackButton = new QPushButton(QStringLiteral("LOGO"), this);
    OpenBackButton->setGeometry(104, 248, 65, 25);
    OpenBackButton->setToolTip(QStringLiteral("Load BackScreen"));
    YSpinEdit = new TSpinEdit(this);
    YSpinEdit->setGeometry(8, 280, 41, 22);
    YSpinEdit->setRange(0, 132);
    YSpinEdit->setValue(6);
    Label8 = MakeLabel(this, QStringLiteral("Y"), {56, 284, 9, 13});
    CLRButton = new QPushButton(QStringLiteral("Clear"), this);
    CLRButton->setGeometry(104, 280, 65, 25);

    // The face may be wider than the one these places were made for.
    FitCaptions(windowFont, captionedControls());

    // The labels of the text display lie over the screen.
    for (QLabel* label : textLabels()) {
        label->raise();
    }

    // Exclusive, yet with none checked until start-up picks the saved mode.
    auto* modes = new QButtonGroup(this);
    for (QRadioButton* button : {GraphRButton, TXTRButton, STOPRButton}) {
        modes->addButton(button);
    }

    Timer1 = new Timer(1000, this);
    Timer2 = new Timer(1000, this);
    Timer3 = new Timer(5000, this);
}

void MainWindow::connectHandlers() {
    const auto handle = [this](void (TscrForm::*handler)()) {
        return [this, handler] { form.run([this, handler] { (form.*handler)(); }); };
    };
    // A close whose save failed may leave the window open, its readings released: its
    // controls then do nothing.
    const auto control = [this](void (TscrForm::*handler)()) {
        return [this, handler] { form.runControl([this, handler] { (form.*handler)(); }); };
    };
    // A radio handler runs when its button becomes checked, from code or by the user,
    // and not when the checked button is clicked again.
    const auto onChecked = [this, control](QRadioButton* button, void (TscrForm::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [run = control(handler)](bool checked) {
            if (checked) {
                run();
            }
        });
    };
    onChecked(GraphRButton, &TscrForm::GraphRButtonClick);
    onChecked(TXTRButton, &TscrForm::TXTRButtonClick);
    onChecked(STOPRButton, &TscrForm::STOPRButtonClick);

    connect(Timer1, &Timer::timeout, this, handle(&TscrForm::Timer1Timer));
    connect(Timer2, &Timer::timeout, this, handle(&TscrForm::Timer2Timer));
    connect(Timer3, &Timer::timeout, this, handle(&TscrForm::Timer3Timer));
    connect(Shape1, &TShape::mouseReleased, this, control(&TscrForm::Shape1MouseUp));
    connect(ComboBox1, &QComboBox::activated, this, control(&TscrForm::ComboBox1Click));
    // Type-ahead completion that reaches a list item counts as selecting it. The completer
    // reports the item before the box shows it, hence the handler runs once that is done.
    connect(ComboBox1->completer(), qOverload<const QString&>(&QCompleter::highlighted), this,
            control(&TscrForm::ComboBox1Click), Qt::QueuedConnection);
    connect(XSpinEdit, &TSpinEdit::changed, this, control(&TscrForm::XSpinEditChange));
    connect(YSpinEdit, &TSpinEdit::changed, this, control(&TscrForm::YSpinEditChange));
    connect(OpenBackButton, &QPushButton::clicked, this, control(&TscrForm::OpenBackButtonClick));
    connect(CLRButton, &QPushButton::clicked, this, control(&TscrForm::CLRButtonClick));
    // The screen's menu, over the picture and over the text display's labels alike.
    QWidget* const screenParts[] = {Image1, Label1, Label2, Label3, Label4, Label5, Label6};
    for (QWidget* part : screenParts) {
        part->setContextMenuPolicy(Qt::CustomContextMenu);
        part->setToolTip(QString::fromUtf8(kScreenToolTip));
        connect(part, &QWidget::customContextMenuRequested, this,
                [this, part, readings = control(&TscrForm::ReadingsMenuItemClick)](QPoint at) {
                    QMenu menu(this);
                    QAction* chosen = menu.addAction(QString::fromUtf8(kReadingsMenuText));
                    if (menu.exec(part->mapToGlobal(at)) == chosen) {
                        readings();
                    }
                });
    }

    NotificationArea* area = seams_.notificationArea.get();
    connect(area, &NotificationArea::iconMouseEvent, this,
            [this](IconMouseEvent event) { form.run([this, event] { form.WMIcon(event); }); });
    connect(area, &NotificationArea::menuChosen, this, [this](IconMenuChoice choice) {
        switch (choice) {
        case IconMenuChoice::Show:
            form.run([this] { form.ShowMenuItemClick(); });
            break;
        case IconMenuChoice::Readings:
            form.runControl([this] { form.ReadingsMenuItemClick(); });
            break;
        case IconMenuChoice::Quit:
            form.run([this] { form.QuitMenuItemClick(); });
            break;
        }
    });
    // Queued: the area finds out while a handler asks it whether it is there.
    connect(
        area, &NotificationArea::availabilityChanged, this,
        [this](bool available) {
            form.run([this, available] { form.NotificationAreaChange(available); });
        },
        Qt::QueuedConnection);
}

void MainWindow::setTabOrder() {
    const std::array<QWidget*, 10> order{FNameCHK,     BoldCHK,    ComboBox1,   OpenBackButton,
                                         GraphRButton, TXTRButton, STOPRButton, XSpinEdit,
                                         YSpinEdit,    CLRButton};
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    for (QWidget* unfocusable : std::initializer_list<QWidget*>{Image1, Shape1}) {
        unfocusable->setFocusPolicy(Qt::NoFocus);
    }
}

std::array<QLabel*, 6> MainWindow::textLabels() const {
    return {Label1, Label2, Label3, Label4, Label5, Label6};
}

std::vector<QWidget*> MainWindow::captionedControls() const {
    return {GraphRButton, Label9, TXTRButton,     BoldCHK, STOPRButton,
            FNameCHK,     Label7, OpenBackButton, Label8,  CLRButton};
}

void MainWindow::listFontFamilies() { ComboBox1->addItems(FontList(QFontDatabase::families())); }

void MainWindow::checkMode(ModeButton button) {
    switch (button) {
    case ModeButton::Graph:
        GraphRButton->setChecked(true);
        break;
    case ModeButton::Text:
        TXTRButton->setChecked(true);
        break;
    case ModeButton::Stop:
        STOPRButton->setChecked(true);
        break;
    }
}

bool MainWindow::isChecked(CheckBox box) const {
    return (box == CheckBox::Bold ? BoldCHK : FNameCHK)->isChecked();
}

void MainWindow::setChecked(CheckBox box, bool checked) {
    (box == CheckBox::Bold ? BoldCHK : FNameCHK)->setChecked(checked);
}

std::u16string MainWindow::fontBoxText() const { return ComboBox1->currentText().toStdU16String(); }

void MainWindow::setFontBoxText(const std::u16string& text) {
    ComboBox1->setEditText(QString::fromStdU16String(text));
}

std::u16string MainWindow::spinBoxText(SpinBox box) const {
    return (box == SpinBox::X ? XSpinEdit : YSpinEdit)->cleanText().toStdU16String();
}

void MainWindow::setSpinBoxValue(SpinBox box, int value) {
    (box == SpinBox::X ? XSpinEdit : YSpinEdit)->setValue(value);
}

void MainWindow::setSwatchColour(std::uint32_t colour) {
    Shape1->setBrushColor(ColorFromRgbValue(colour));
}

void MainWindow::setTimer(FormTimer timer, bool enabled) {
    switch (timer) {
    case FormTimer::Text:
        Timer1->setEnabled(enabled);
        break;
    case FormTimer::Graph:
        Timer2->setEnabled(enabled);
        break;
    case FormTimer::Hide:
        Timer3->setEnabled(enabled);
        break;
    }
}

QImage MainWindow::imageOf(const SharedPicture& picture) const {
    if (!picture || picture->pixels.empty()) {
        return QImage();
    }
    if (picture != imagedPicture_) {
        // The image reads the picture's own pixels, and keeps the picture while it does.
        auto* kept = new SharedPicture(picture);
        pictureImage_ = QImage(
            reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width, picture->height,
            picture->width * 4, QImage::Format_RGB32,
            [](void* held) { delete static_cast<SharedPicture*>(held); }, kept);
        imagedPicture_ = picture;
    }
    return pictureImage_;
}

void MainWindow::showPicture(const SharedPicture& picture) { Image1->assign(imageOf(picture)); }

void MainWindow::drawGraphText(const SharedPicture& background, const GraphText& text) {
    const double dpi = seams_.screenDpi();
    QFont font;
    struct ShownLine {
        QPoint topLeft;
        QString text;
        QColor colour;
    };
    std::vector<ShownLine> lines;
    if (text.clock) {
        QFont wanted = ScreenFont(QString::fromStdU16String(text.family), kClockPoints, dpi, true);
        wanted.setFamilies(WindowFaceFamilies());
        const QString time = ClockText(seams_.localTime());
        // A wider face than the one the clock's place was made for would lose the last
        // digit past the screen's edge: it is drawn only as large as fits.
        font = clockFont_.fit(wanted, time, kClockPlace, QRect(0, 0, kScreenWidth, kScreenHeight));
        lines.push_back({kClockPlace, time, kClockColor});
    } else {
        font = ScreenFont(QString::fromStdU16String(text.family), kLinePoints, dpi, text.bold);
    }
    for (const GraphText::Line& line : text.lines) {
        lines.push_back(
            {QPoint(line.x, line.y), ScreenLine(line.text), ColorFromRgbValue(line.colour)});
    }

    // Only the top-left corner of a larger picture is ever seen, on the screen or in the
    // frame: text beyond it would be drawn, and wiped again, for nobody.
    const QRect visible(0, 0, kScreenWidth, kScreenHeight);
    std::vector<DrawnLine> now;
    now.reserve(lines.size());
    for (const ShownLine& line : lines) {
        const QRect area = screenText_.area(font, line.topLeft, line.text).intersected(visible);
        now.push_back({line.text.toStdU16String(),
                       line.topLeft.x(),
                       line.topLeft.y(),
                       {area.x(), area.y(), area.width(), area.height()},
                       static_cast<std::uint32_t>(line.colour.rgb())});
    }
    const QImage picture = imageOf(background);
    const bool showsLastDrawing = drawnGeneration_ == Image1->generation() &&
                                  Image1->assignedFrom(picture) && font == drawnFont_;
    if (!showsLastDrawing) {
        Image1->assign(picture);
        QPainter painter(&Image1->canvas(QRect()));
        painter.setClipRect(visible);
        for (const ShownLine& line : lines) {
            Image1->canvas(screenText_.draw(painter, font, line.colour, line.topLeft, line.text)
                               .intersected(visible));
        }
    } else if (const ScreenRedraw redraw = PlanScreenRedraw(drawnLines_, now);
               !redraw.restored.empty()) {
        QRegion changed;
        for (const ScreenRect& area : redraw.restored) {
            changed += QRect(area.x, area.y, area.width, area.height);
        }
        Image1->restore(changed);
        QPainter painter(&Image1->canvas(QRect()));
        painter.setClipRegion(changed);
        for (const std::size_t index : redraw.drawn) {
            const ShownLine& line = lines[index];
            Image1->canvas(changed.intersected(
                screenText_.draw(painter, font, line.colour, line.topLeft, line.text)));
        }
    }
    screenText_.endRepaint();
    drawnLines_ = std::move(now);
    drawnFont_ = font;
    drawnGeneration_ = Image1->generation();
}

void MainWindow::blackOut() {
    if (QImage& screen = Image1->canvas(); !screen.isNull()) {
        QPainter(&screen).fillRect(kBlackoutArea, Qt::black);
    }
}

void MainWindow::paintGreyRamp() { PaintGreyRamp(Image1->canvas()); }

SharedPicture MainWindow::screenPicture() const {
    const QImage& bitmap = Image1->bitmap();
    if (bitmap.isNull()) {
        return nullptr;
    }
    const QImage pixels = bitmap.format() == QImage::Format_RGB32
                              ? bitmap
                              : bitmap.convertToFormat(QImage::Format_RGB32);
    auto picture = std::make_shared<Picture>();
    picture->width = pixels.width();
    picture->height = pixels.height();
    picture->pixels.resize(static_cast<std::size_t>(picture->width) * picture->height);
    for (int y = 0; y < picture->height; ++y) {
        const auto* row = reinterpret_cast<const Pixel32*>(pixels.constScanLine(y));
        std::copy(row, row + picture->width,
                  picture->pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture->width);
    }
    // The bitmap stands for the picture made of it, so a tick over it finds it unchanged.
    imagedPicture_ = picture;
    pictureImage_ = bitmap;
    return picture;
}

void MainWindow::showTextLabels(bool shown) {
    for (QLabel* label : textLabels()) {
        if (!shown) {
            label->hide();
            continue;
        }
        if (!textLabelsMeasured_) {
            label->adjustSize();
            // A face with a tall line would let the bottom label hang below the screen.
            label->setGeometry(label->geometry().intersected(kScreenArea));
        }
        label->show();
    }
    textLabelsMeasured_ = textLabelsMeasured_ || shown;
}

void MainWindow::setTextLabel(std::size_t index, const std::string& line) {
    QLabel* label = textLabels().at(index);
    const QString text = ScreenLine(line);
    if (label->text() == text) {
        return;
    }
    label->setText(text);
    label->adjustSize();
    // Sized to its text, yet never beyond the screen, where it would cover the controls and
    // take their clicks.
    label->setGeometry(label->geometry().intersected(kScreenArea));
}

void MainWindow::grabScreen(ScreenFrame& frame) {
    const auto labels = textLabels();
    // Hidden is what a label was told to be: the window itself may be hidden in the
    // notification area, and the display shows the labels all the same.
    if (std::none_of(labels.begin(), labels.end(), [](QLabel* l) { return !l->isHidden(); })) {
        GrabFrame(Image1->bitmap(), frame);
        return;
    }
    // The labels lie over the screen, not in its bitmap: the frame takes both, as the
    // window draws them.
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    screen.fill(kWindowGrey);
    {
        QPainter painter(&screen);
        painter.drawImage(0, 0, Image1->bitmap());
        for (QLabel* label : labels) {
            if (!label->isHidden()) {
                label->render(&painter, label->pos(), QRegion(), QWidget::RenderFlags());
            }
        }
    }
    GrabFrame(screen, frame);
}

std::optional<std::uint32_t> MainWindow::chooseColour(std::uint32_t initial) {
    const std::optional<QColor> chosen =
        seams_.dialogs->chooseColor(this, ColorFromRgbValue(initial));
    if (!chosen) {
        return std::nullopt;
    }
    return RgbValueFromColor(*chosen);
}

std::optional<std::string> MainWindow::choosePicture() {
    const std::optional<QString> chosen = seams_.dialogs->choosePicture(this);
    if (!chosen) {
        return std::nullopt;
    }
    return PathBytesFromText(*chosen);
}

bool MainWindow::editReadings(ReadingsDialog& dialog) {
    return seams_.dialogs->editReadings(this, dialog);
}

void MainWindow::showErrorBox(const std::string& message, std::function<void()> closed) {
    // A message may name a file by the system's bytes, which need not be UTF-8.
    seams_.errors->showErrorThen(PathTextFromBytes(message), closed);
}

bool MainWindow::windowHidden() const { return isHidden(); }

bool MainWindow::notificationAreaAvailable() const {
    return seams_.notificationArea->isAvailable();
}

bool MainWindow::addNotificationIcon() {
    seams_.notificationArea->addIcon(AppIcon(), kIconTip);
    return true;
}

void MainWindow::removeNotificationIcon() { seams_.notificationArea->removeIcon(); }

void MainWindow::hideWindow() { hide(); }

void MainWindow::keepWithoutNotificationArea() {
    // The window stays where it is, and the user may minimise it as any other window: on
    // some desktops (GNOME, weston) a minimised one cannot be brought back by the program.
}

void MainWindow::restoreWindow() {
    // A Wayland client can minimise its window but never bring it back, nor raise it: only a
    // window mapped anew comes back, and in front.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && isVisible()) {
        hide();
    }
    showNormal();
    raise();
    activateWindow();
    // A window manager stacks the window it maps anew over everything, boxes that belong to
    // it included; a box left under it would be out of sight while the window takes no
    // click, so the boxes go back on top of it.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
}

void MainWindow::closeWindow() {
    if (!inCloseEvent_) {
        close();
        return;
    }
    // A close asked for inside the close's own event would be lost: it comes once that ends.
    QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    inCloseEvent_ = true;
    const bool mayGo = form.FormCloseQuery();
    inCloseEvent_ = false;
    if (mayGo) {
        event->accept();
        emit closed();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->oldState() & Qt::WindowMinimized) {
        return;
    }
    // Handled once the minimising has finished, as the application's minimise event is.
    QTimer::singleShot(0, this,
                       [this] { form.run([this] { form.ApplicationEvents1Minimize(); }); });
}

void MainWindow::showEvent(QShowEvent* event) {
    // Delivered before the window is put on the display, which then shows the screen up to date.
    form.run([this] { form.FormShow(); });
    QWidget::showEvent(event);
    if (positioned_) {
        return;
    }
    positioned_ = true;
    // A window manager frames the window only once it is mapped; by its first exposure the
    // frame is known and the whole of it can be centred.
    windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    QWindow* window = windowHandle();
    if (watched == window && event->type() == QEvent::Expose && window->isExposed()) {
        window->removeEventFilter(this);
        const QMargins frame = window->frameMargins();
        if (!frame.isNull()) {
            window->setFramePosition(CentredFramePlace(
                QGuiApplication::primaryScreen()->virtualGeometry(), size().grownBy(frame)));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvatine::qt
