#pragma once

// A window started in a scratch directory that stands in for the user's world: the
// current directory with the pictures, the hive file with the readings, the settings
// file, and substitutes for the dialogs, the error box and the notification area.

#include "qt/QtMainWindow.h"
#include "sensors/HiveFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvatine::testing {

/// A picture of the screen's kind made of an image, as the form keeps its background.
inline SharedPicture PictureOf(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    auto picture = std::make_shared<Picture>();
    picture->width = pixels.width();
    picture->height = pixels.height();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const Pixel32*>(pixels.constScanLine(y));
        picture->pixels.insert(picture->pixels.end(), row, row + pixels.width());
    }
    return picture;
}

/// The form's picture as an image of its own; none for no picture.
inline QImage ImageOf(const SharedPicture& picture) {
    if (!picture || picture->pixels.empty()) {
        return QImage();
    }
    QImage image(picture->width, picture->height, QImage::Format_RGB32);
    for (int y = 0; y < picture->height; ++y) {
        std::copy_n(picture->pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture->width,
                    picture->width, reinterpret_cast<Pixel32*>(image.scanLine(y)));
    }
    return image;
}

class RecordingErrors : public ErrorReporter {
public:
    void showError(const QString& message) override { shown.append(ErrorBoxText(message)); }
    QStringList shown;
};

class ScriptedDialogs : public Dialogs {
public:
    std::optional<QColor> chooseColor(QWidget*, const QColor& initial) override {
        colorPresets.append(initial);
        return colorAnswer;
    }
    std::optional<QString> choosePicture(QWidget*) override {
        ++pictureRequests;
        return pictureAnswer;
    }
    bool editReadings(QWidget*, ReadingsDialog& dialog) override {
        ++readingsDialogs;
        return readingsAnswer ? readingsAnswer(dialog) : false;
    }

    std::optional<QColor> colorAnswer;
    std::optional<QString> pictureAnswer;
    std::function<bool(ReadingsDialog&)> readingsAnswer;
    int readingsDialogs = 0;
    QList<QColor> colorPresets;
    int pictureRequests = 0;
};

class FakeNotificationArea : public NotificationArea {
public:
    bool isAvailable() override { return available; }
    void addIcon(const QIcon&, const QString& tip) override {
        ++icons;
        lastTip = tip;
    }
    void removeIcon() override { icons = 0; }

    bool available = true;
    /// Icons added and not removed since: more than one would be two icons on screen.
    int icons = 0;
    QString lastTip;
};

/// Takes every frame the window offers, as a device would, or refuses them while told to.
class RecordingFrameOutput : public FrameOutput {
public:
    void send(const ScreenFrame& frame) override {
        ++offered;
        if (!refusal.empty()) {
            throw std::runtime_error(refusal);
        }
        ++taken;
        last = frame;
    }

    int offered = 0;
    int taken = 0;
    ScreenFrame last{};
    /// Not empty: every frame is refused with this message.
    std::string refusal;
};

using Reading = std::pair<QString, QString>;

class FormFixture {
public:
    FormFixture() : previousDirectory_(QDir::currentPath()) {
        QDir::setCurrent(directory_.path());
        errors = std::make_shared<RecordingErrors>();
        dialogs = std::make_shared<ScriptedDialogs>();
        tray = std::make_shared<FakeNotificationArea>();
        frames = std::make_shared<RecordingFrameOutput>();
    }
    ~FormFixture() {
        form.reset();
        QDir::setCurrent(previousDirectory_);
    }
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    QString path(const QString& name) const { return directory_.filePath(name); }

    /// Readings as the other program publishes them, in this order.
    void writeReadings(const std::vector<Reading>& readings) {
        QString text =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n");
        for (const auto& [name, value] : readings) {
            text += QStringLiteral("\"%1\"=\"%2\"\r\n").arg(name, value);
        }
        writeHive(text.toUtf8());
    }
    /// Replaces the hive file the way a publisher does: a new file renamed over the old.
    void writeHive(const QByteArray& bytes) {
        QSaveFile file(path(QStringLiteral("HKEY_CURRENT_USER.reg")));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.commit();
    }
    /// A flat picture saved as a JPEG of best quality.
    void writePicture(const QString& name, QSize size, QColor colour) {
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(colour);
        picture.save(path(name), "JPEG", 100);
    }
    void writeSettings(const QByteArray& bytes) {
        QFile file(path(QStringLiteral("settings.ini")));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    FormSeams seams() const {
        FormSeams seams;
        const std::filesystem::path hive =
            path(QStringLiteral("HKEY_CURRENT_USER.reg")).toStdString();
        seams.sources.openRegistry = [hive] { return std::make_unique<HiveFileRegistry>(hive); };
        seams.sources.settingsFile = path(QStringLiteral("settings.ini")).toStdString();
        seams.localTime = [this] { return clock; };
        seams.screenDpi = [] { return 96.0; };
        seams.dialogs = dialogs;
        seams.errors = errors;
        seams.notificationArea = tray;
        // Whatever the settings name, frames are made and kept, for the tests to look at.
        seams.sources.openFrameOutput = [this](const std::string&) { return frames; };
        return seams;
    }

    qt::MainWindow& start() {
        form = std::make_unique<qt::MainWindow>(seams());
        return *form;
    }

    std::shared_ptr<RecordingErrors> errors;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<FakeNotificationArea> tray;
    std::shared_ptr<RecordingFrameOutput> frames;
    std::tm clock = [] {
        std::tm time{};
        time.tm_hour = 14;
        time.tm_min = 5;
        time.tm_sec = 7;
        return time;
    }();
    std::unique_ptr<qt::MainWindow> form;

private:
    QTemporaryDir directory_;
    QString previousDirectory_;
};

} // namespace corvatine::testing
