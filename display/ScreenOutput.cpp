#include "app/scrUnit.h"

#include "display/Pixels.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <exception>

using namespace corvatine;
using namespace scrUnit;

void TscrForm::sendFrame() {
    if (!frameOutput_) {
        return; // nothing takes frames: none is made
    }
    const auto labels = textLabels();
    // Hidden is what a label was told to be: the window itself may be hidden in the
    // notification area, and the display shows the labels all the same.
    if (std::none_of(labels.begin(), labels.end(), [](QLabel* l) { return !l->isHidden(); })) {
        GrabFrame(Image1->bitmap(), Frame);
    } else {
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
        GrabFrame(screen, Frame);
    }
    try {
        frameOutput_->send(Frame);
    } catch (const std::exception& error) {
        if (!frameFailureShown_) {
            frameFailureShown_ = true;
            showError(QString::fromLocal8Bit(error.what()));
        }
    }
}
