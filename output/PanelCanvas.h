#pragma once

#include "output/PanelProtocol.h"
#include "shared/Frame.h"

#include <cstdint>
#include <vector>

// The screen as a panel shows it, and what has to be sent to bring the panel from what it
// shows to what it should.
namespace corvatine::panel {

/// Where the 176 × 132 screen lies on a panel: enlarged by the largest whole factor that
/// fits (at least 1: every panel is larger than the screen), centred, the border black.
struct Placement {
    unsigned scale = 1;
    Rectangle area;
};
Placement PlaceScreen(Size addressed);

/// The rectangles that cover every pixel where `shown` and `wanted` differ (both
/// size.width × size.height, row by row), chosen to cost few bytes on the link: a rectangle
/// costs `pictureOverhead` bytes beside two bytes a pixel, so changes closer than that are
/// sent as one, unchanged pixels between them included.
std::vector<Rectangle> ChangedRectangles(const std::vector<std::uint16_t>& shown,
                                         const std::vector<std::uint16_t>& wanted, Size size,
                                         std::size_t pictureOverhead);

/// What the panel shows and what it should show. Both are kept as the screen's own pixels,
/// which is all that ever changes on the panel (the border stays black), so a tick compares
/// and weighs 176 × 132 pixels whatever the panel's size.
class PanelCanvas {
public:
    /// `turned`: the picture is drawn half round (a reverse orientation the panel cannot
    /// turn itself).
    PanelCanvas(Size addressed, bool turned);

    /// Makes the frame the picture the panel should show.
    void draw(const ScreenFrame& frame);
    /// The frame draw() took last, as it took it.
    void frameDrawn(ScreenFrame& frame) const;
    /// Makes black the picture the panel should show.
    void drawBlack();
    /// What to send, in the panel's pixels: the whole panel when what it shows is not known,
    /// else the changes.
    std::vector<Rectangle> changes(std::size_t pictureOverhead) const;
    /// The panel now shows the wanted picture in `region`, a rectangle changes() gave.
    void shown(const Rectangle& region);

    Size size() const { return size_; }
    Placement placement() const { return placement_; }
    /// Appends the picture of `region` as the panel should show it: its header, then its
    /// pixels in the model's byte order.
    void appendPicture(const Model& model, const Rectangle& region, Bytes& out) const;

private:
    /// A rectangle of screen pixels as the panel's, and back.
    Rectangle onPanel(const Rectangle& screen) const;
    Rectangle onScreen(const Rectangle& panel) const;

    Size size_;
    bool turned_;
    Placement placement_;
    /// For each column (row) of the panel, the screen's column (row) shown there, or -1 in
    /// the border: a picture's pixels are looked up without dividing by the scale.
    std::vector<int> screenColumn_;
    std::vector<int> screenRow_;
    bool known_ = false;
    std::vector<std::uint16_t> shown_;
    std::vector<std::uint16_t> wanted_;
};

} // namespace corvatine::panel
