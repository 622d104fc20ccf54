#include "kit/view.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "foundation/bundle.hpp"

namespace tarnwick {

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    std::erase_if(siblings, [this](const auto& v) { return v.get() == this; });
    superview_ = nullptr;
}

Rect ImageView::aspectFitRect() const {
    const Rect area = bounds();
    if (!image_ || image_->width <= 0 || image_->height <= 0) return area;
    const double scale = std::min(area.width / image_->width, area.height / image_->height);
    const double w = image_->width * scale;
    const double h = image_->height * scale;
    return {(area.width - w) / 2, (area.height - h) / 2, w, h};
}

namespace {

// Reads one header number of a PPM file, skipping blanks and comments.
bool readHeaderNumber(const std::string& bytes, std::size_t& p, int& out) {
    for (;;) {
        while (p < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[p])))
            ++p;
        if (p < bytes.size() && bytes[p] == '#') {
            while (p < bytes.size() && bytes[p] != '\n')
                ++p;
            continue;
        }
        break;
    }
    long value = 0;
    const std::size_t start = p;
    while (p < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[p])) &&
           value < 1 << 16) {
        value = value * 10 + (bytes[p++] - '0');
    }
    out = static_cast<int>(value);
    return p > start && value > 0 && value < 1 << 16;
}

}  // namespace

std::shared_ptr<const Image> Image::named(const std::string& name) {
    const auto path = Bundle::main().pathForResource(name, "ppm");
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return nullptr;
    std::size_t p = 2;
    int width = 0, height = 0, maxValue = 0;
    if (!readHeaderNumber(bytes, p, width) || !readHeaderNumber(bytes, p, height) ||
        !readHeaderNumber(bytes, p, maxValue) || maxValue > 255) {
        return nullptr;
    }
    ++p;  // the single blank after the header
    const std::size_t needed =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (p > bytes.size() || bytes.size() - p < needed) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.reserve(needed / 3);
    for (std::size_t i = 0; i < needed; i += 3) {
        const auto channel = [&](std::size_t k) {
            return static_cast<unsigned char>(bytes[p + i + k]) / static_cast<double>(maxValue);
        };
        image->pixels.push_back({channel(0), channel(1), channel(2), 1, ""});
    }
    return image;
}

}  // namespace tarnwick
