#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/color.hpp"
#include "kit/geometry.hpp"

namespace tarnwick {

class View : public std::enable_shared_from_this<View> {
  public:
    explicit View(Rect frame = {}) : frame_(frame) {}
    virtual ~View() = default;

    const Rect& frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
    // The layer's corner radius.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    bool flexibleWidth() const { return flexibleWidth_; }
    void setFlexibleWidth(bool flexible) { flexibleWidth_ = flexible; }

    void addSubview(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }

  private:
    Rect frame_;
    std::optional<Color> backgroundColor_;
    double cornerRadius_ = 0;
    double alpha_ = 1;
    bool flexibleWidth_ = false;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
};

// The small round colour mark at a row's end (an item's legend colour, a fact's verdict): the
// renderers show it as a marker, never as a picture.
class ColorDot : public View {
  public:
    explicit ColorDot(Color color) : View(Rect{0, 0, 10, 10}) {
        setCornerRadius(5);
        setBackgroundColor(std::move(color));
    }
};

class Label : public View {
  public:
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }
    // 0 wraps at word boundaries.
    int lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(int mode) { lineBreakMode_ = mode; }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    // The size the text needs when wrapped at the label's current width, within its lines.
    Rect textRectForBounds(double width) const;
    // Keeps the origin and the width; takes the height (and, on one line, the width) the text
    // needs.
    void sizeToFit();

  private:
    std::optional<std::string> text_;
    int numberOfLines_ = 1;
    int lineBreakMode_ = 4;
    double fontSize_ = 17;
};

// An RGB picture loaded from a resource.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels;  // row by row

    // The image resource of that name (a binary PPM file), or nothing.
    static std::shared_ptr<const Image> named(const std::string& name);
};

class ImageView : public View {
  public:
    explicit ImageView(std::shared_ptr<const Image> image) : image_(std::move(image)) {}
    const std::shared_ptr<const Image>& image() const { return image_; }
    // Where the picture lies when scaled to fit inside the bounds, keeping its aspect ratio.
    Rect aspectFitRect() const;

  private:
    std::shared_ptr<const Image> image_;
};

}  // namespace tarnwick
