#include "app/scrUnit.h"

#include "app/AppIcon.h"
#include "app/Captions.h"
#include "app/FontList.h"
#include "app/JpegDecoder.h"
#include "app/PathText.h"
#include "app/WindowPlacement.h"
#include "display/Pixels.h"
#include "output/ScreenOutputs.h"
#include "sensors/SensorFeed.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "shared/ErrorText.h"
#include "shared/FormSettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

using namespace corvatine;
using namespace scrUnit;

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

} // namespace

TscrForm::TscrForm(FormSeams seams, QWidget* parent) : QWidget(parent), seams_(std::move(seams)) {
    if (!seams_.errors) {
        seams_.errors = std::make_shared<MessageBoxReporter>(this);
    }
    createControls();
    connectHandlers();
    setTabOrder();
    Timer3->setEnabled(true);
    // Placed before start-up runs, so an error box it raises is centred over the window.
    move(CentredFramePlace(QGuiApplication::primaryScreen()->virtualGeometry(), size()));
    run([this] { FormCreate(); });
}

TscrForm::~TscrForm() {
    // Tearing the window down hides it and moves the focus, and some controls signal on
    // that (the font box reports its text on losing the focus); by then the window is half
    // destroyed, so no handler may run any more.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    disconnect(seams_.notificationArea.get(), nullptr, this, nullptr);
}

void TscrForm::createControls() {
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

void TscrForm::connectHandlers() {
    // A radio handler runs when its button becomes checked, from code or by the user,
    // and not when the checked button is clicked again.
    auto onChecked = [this](QRadioButton* button, void (TscrForm::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) {
                run([this, handler] { (this->*handler)(); });
            }
        });
    };
    onChecked(GraphRButton, &TscrForm::GraphRButtonClick);
    onChecked(TXTRButton, &TscrForm::TXTRButtonClick);
    onChecked(STOPRButton, &TscrForm::STOPRButtonClick);

    auto bind = [this](auto* sender, auto signal, void (TscrForm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    bind(Timer1, &Timer::timeout, &TscrForm::Timer1Timer);
    bind(Timer2, &Timer::timeout, &TscrForm::Timer2Timer);
    bind(Timer3, &Timer::timeout, &TscrForm::Timer3Timer);
    bind(Shape1, &TShape::mouseReleased, &TscrForm::Shape1MouseUp);
    bind(ComboBox1, &QComboBox::activated, &TscrForm::ComboBox1Click);
    // Type-ahead completion that reaches a list item counts as selecting it. The completer
    // reports the item before the box shows it, hence the handler runs once that is done.
    connect(
        ComboBox1->completer(), qOverload<const QString&>(&QCompleter::highlighted), this,
        [this] { run([this] { ComboBox1Click(); }); }, Qt::QueuedConnection);
    bind(XSpinEdit, &TSpinEdit::changed, &TscrForm::XSpinEditChange);
    bind(YSpinEdit, &TSpinEdit::changed, &TscrForm::YSpinEditChange);
    bind(OpenBackButton, &QPushButton::clicked, &TscrForm::OpenBackButtonClick);
    bind(CLRButton, &QPushButton::clicked, &TscrForm::CLRButtonClick);

    connect(seams_.notificationArea.get(), &NotificationArea::iconMouseEvent, this,
            [this](IconMouseEvent event) { run([this, event] { WMIcon(event); }); });
    connect(seams_.notificationArea.get(), &NotificationArea::menuChosen, this,
            [this](IconMenuChoice choice) {
                run([this, choice] {
                    choice == IconMenuChoice::Show ? ShowMenuItemClick() : QuitMenuItemClick();
                });
            });
    // Queued: the area finds out while a handler asks it whether it is there.
    connect(
        seams_.notificationArea.get(), &NotificationArea::availabilityChanged, this,
        [this](bool available) { run([this, available] { NotificationAreaChange(available); }); },
        Qt::QueuedConnection);
}

void TscrForm::setTabOrder() {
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

std::array<QLabel*, 6> TscrForm::textLabels() const {
    return {Label1, Label2, Label3, Label4, Label5, Label6};
}

std::vector<QWidget*> TscrForm::captionedControls() const {
    return {GraphRButton, Label9, TXTRButton,     BoldCHK, STOPRButton,
            FNameCHK,     Label7, OpenBackButton, Label8,  CLRButton};
}

bool TscrForm::run(const std::function<void()>& handler) {
    const std::optional<std::string> error = ErrorOf(handler);
    if (error) {
        showError(QString::fromUtf8(*error));
    }
    return !error;
}

void TscrForm::showError(const QString& message) { seams_.errors->showError(message); }

void TscrForm::FormCreate() {
    ComboBox1->addItems(FontList(QFontDatabase::families()));

    SensorKey = std::make_unique<RegistryReader>(seams_.openRegistry());
    SensorNames = std::make_unique<std::vector<std::string>>();
    SensorLines = std::make_unique<std::vector<std::string>>();
    OpenSensorSource(*SensorKey, *SensorNames);

    // Read once: the nine settings, the check of the read and the output device come from it.
    const std::shared_ptr<const ProfileFileText> settingsText =
        seams_.settingsText
            ? seams_.settingsText
            : std::make_shared<const ProfileFileText>(ProfileFileText::Read(seams_.settingsFile));
    const Settings settings = LoadSettings(*settingsText, seams_.defaultSettings);
    const std::optional<UnreadSettings> unread =
        CheckSettingsRead(SettingsLocation{seams_.settingsFile,
                                           seams_.savedSettingsFile.value_or(seams_.settingsFile)},
                          seams_.settingsFile.string(), *settingsText);
    if (unread) {
        settingsUnread_ = unread->keptUnwritten;
        // The path is the system's bytes, shown as the window shows a picture's.
        showError(PathTextFromBytes(unread->message));
    }
    // Picture paths are the system's bytes, which need not be UTF-8.
    Logo1Path = PathTextFromBytes(settings.logo1);
    Logo2Path = PathTextFromBytes(settings.logo2);
    GraphMode = settings.graphMode;
    TextX = settings.textX;
    TextY = settings.textY;
    FontName = QString::fromStdString(settings.fontName);
    TextColor = settings.textColor;
    BoldCHK->setChecked(settings.bold);
    FNameCHK->setChecked(settings.fullString);
    if (seams_.openFrameOutput) {
        frameOutput_ =
            seams_.openFrameOutput(settingsText->String("OUTPUT", "device", kDefaultOutputDevice));
    }

    Shape1->setBrushColor(ColorFromRgbValue(TextColor));
    ComboBox1->setEditText(FontName);
    XSpinEdit->setValue(TextX);
    YSpinEdit->setValue(TextY);

    Background = QImage();
    LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);

    if (GraphMode == 1) {
        GraphRButton->setChecked(true);
    } else {
        GraphMode = 1; // so the switch below blacks out the freshly loaded picture
        TXTRButton->setChecked(true);
    }
}

void TscrForm::FormClose() {
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    Background = QImage();

    SaveThenRelease([this] { saveSettings(currentSettings()); },
                    [] {
                        SensorLines.reset();
                        SensorNames.reset();
                        SensorKey.reset();
                    });
}

Settings TscrForm::currentSettings() const {
    Settings settings;
    settings.logo1 = PathBytesFromText(Logo1Path);
    settings.logo2 = PathBytesFromText(Logo2Path);
    settings.graphMode = GraphMode;
    settings.textX = TextX;
    settings.textY = TextY;
    settings.fontName = FontName.toStdString();
    settings.bold = BoldCHK->isChecked();
    settings.textColor = TextColor;
    settings.fullString = FNameCHK->isChecked();
    return settings;
}

void TscrForm::saveSettings(const Settings& settings) {
    if (settingsUnread_) {
        return;
    }
    SaveFormSettings(SettingsLocation{seams_.settingsFile,
                                      seams_.savedSettingsFile.value_or(seams_.settingsFile)},
                     settings);
}

void TscrForm::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        emit closed();
        return;
    }
    closed_ = true;
    const std::optional<std::string> error = ErrorOf([this] { FormClose(); });
    if (!error) {
        event->accept();
        emit closed();
        return;
    }
    // The user is told once, and then the window closes: kept open, it would save nothing
    // and leave the user no way to quit.
    closeFailed_ = true;
    event->ignore();
    seams_.errors->showErrorThen(QString::fromUtf8(*error),
                                 [this] { QTimer::singleShot(0, this, [this] { close(); }); });
}

bool TscrForm::FormSessionEnd() {
    if (closed_) {
        return !closeFailed_;
    }
    closed_ = true;
    const std::optional<std::string> error = ErrorOf([this] { FormClose(); });
    if (error) {
        closeFailed_ = true;
        ReportToStandardError(*error);
    }
    return !error;
}

void TscrForm::FormCommitData() {
    if (closed_) {
        return;
    }
    if (const std::optional<std::string> error =
            ErrorOf([this] { saveSettings(currentSettings()); })) {
        ReportToStandardError(*error);
    }
}

void TscrForm::LoadBackground(const QString& path) {
    // Only the top-left corner of a picture is ever seen, on the screen or in the frame.
    Background = DecodeJpegCorner(PathBytesFromText(path), QSize(kScreenWidth, kScreenHeight));
    Image1->assign(Background);
}

void TscrForm::showEvent(QShowEvent* event) {
    // Delivered before the window is put on the display, which then shows the screen up to date.
    run([this] { drawUnshownTick(); });
    QWidget::showEvent(event);
    if (positioned_) {
        return;
    }
    positioned_ = true;
    // A window manager frames the window only once it is mapped; by its first exposure the
    // frame is known and the whole of it can be centred.
    windowHandle()->installEventFilter(this);
}

bool TscrForm::eventFilter(QObject* watched, QEvent* event) {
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
