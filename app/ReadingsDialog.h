#pragma once

#include "sensors/ReadingsCatalog.h"
#include "shared/ReadingChoices.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvatine {

/// The readings dialog's columns, in the order both windows show them.
enum class ReadingsColumn { Shown, Name, Label, Chip, Now, Warning, Critical };
inline constexpr std::size_t kReadingsColumnCount = 7;

/// The captions, the same in both windows (UTF-8).
inline constexpr char kReadingsDialogTitle[] = "Readings";
inline constexpr char kReadingsMenuText[] = "Readings\u2026";
inline constexpr char kScreenToolTip[] = "Right-click to choose the readings";
inline constexpr char kMoveUpText[] = "&Up";
inline constexpr char kMoveDownText[] = "&Down";
inline constexpr char kReadingsHelpText[] =
    "Tick the readings to show, in the order listed. A name has at most six characters; an "
    "empty name, warning or critical box takes the source's own, and \"none\" sets no "
    "threshold.";
const char* ReadingsColumnCaption(ReadingsColumn column);

/// What the readings dialog edits, in plain C++: one row for every reading the source
/// offers, those shown first in their order, then the others in the source's; each with
/// whether it is shown, its screen name and its two thresholds. A window shows the rows,
/// turns the user's clicks and typing into these calls, and asks each second for the live
/// texts of the rows it has on the screen.
class ReadingsDialog {
public:
    /// `shownNow`: the places in the catalog of the readings the screen shows, in order.
    ReadingsDialog(ReadingsCatalog& catalog, const ReadingChoices& choices,
                   const std::vector<std::size_t>& shownNow);

    std::size_t size() const { return rows_.size(); }
    /// A cell's text (UTF-8): the Shown column has none; Now is the reading's latest text.
    std::string cellText(std::size_t row, ReadingsColumn column) const;
    static bool isEditable(ReadingsColumn column);
    /// Takes what the user typed into an editable cell: a name is cut to six characters
    /// (empty: the source's own); a threshold is a number, "none", or empty for the source's
    /// own. False when it is no such thing: the cell keeps its value.
    bool setCellText(std::size_t row, ReadingsColumn column, std::string_view text);

    bool isShown(std::size_t row) const { return rows_[row].shown; }
    void setShown(std::size_t row, bool shown) { rows_[row].shown = shown; }

    /// Moves a row one place; returns its place now (the same at either end).
    std::size_t moveUp(std::size_t row);
    std::size_t moveDown(std::size_t row);

    /// The rows the window has on the screen now, whose live texts are to be kept up to
    /// date; the dialog watches nothing once it is gone.
    void watchRows(std::size_t first, std::size_t count);

    /// What OK keeps: the shown readings' places in the catalog, in the rows' order.
    std::vector<std::size_t> shownReadings() const;
    /// Every reading's key and choice, for the settings.
    std::vector<std::pair<std::string, ReadingChoice>> readingChoices() const;

    ~ReadingsDialog();
    ReadingsDialog(const ReadingsDialog&) = delete;
    ReadingsDialog& operator=(const ReadingsDialog&) = delete;

private:
    struct Row {
        std::size_t offered = 0;
        bool shown = false;
        ReadingChoice choice;
    };

    ReadingsCatalog& catalog_;
    std::vector<Row> rows_;
};

} // namespace corvatine
