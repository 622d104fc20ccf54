#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "core/item_graphic.hpp"
#include "core/sample_history.hpp"
#include "foundation/color.hpp"

namespace tarnwick {

using Text = std::optional<std::string>;

// The read operations every information item answers.
class InfoItemProtocol {
  public:
    virtual ~InfoItemProtocol() = default;
    virtual Text uuid() = 0;
    virtual int orderNr() = 0;
    virtual Text title() = 0;
    virtual Text details() = 0;
    virtual Text preferedSection() = 0;
    virtual Text segue() = 0;
    virtual bool dynamic() = 0;
    virtual std::optional<Color> color() = 0;
    virtual std::optional<ItemGraphic> graphic() = 0;
    virtual double height() = 0;
};

// One labelled row of a section screen. Subclasses override the reads to compute their values.
class InfoItem : public InfoItemProtocol {
  public:
    Text uuid() override { return uuid_; }
    int orderNr() override { return orderNr_; }
    Text title() override { return title_; }
    Text details() override { return details_; }
    Text preferedSection() override { return preferedSection_; }
    Text segue() override { return segue_; }
    bool dynamic() override { return dynamic_; }
    std::optional<Color> color() override { return color_; }
    std::optional<ItemGraphic> graphic() override { return graphic_; }
    double height() override { return height_; }
    // Whether reading details now would take long (a verdict that evaluates every fact).
    virtual bool valueIsSlow() { return false; }

    void setUuid(Text uuid) { uuid_ = std::move(uuid); }
    void setOrderNr(int orderNr) { orderNr_ = orderNr; }
    void setTitle(Text title) { title_ = std::move(title); }
    virtual void setDetails(Text details) { details_ = std::move(details); }
    void setPreferedSection(Text section) { preferedSection_ = std::move(section); }
    void setSegue(Text segue) { segue_ = std::move(segue); }
    void setDynamic(bool dynamic) { dynamic_ = dynamic; }
    void setColor(std::optional<Color> color) { color_ = std::move(color); }
    void setGraphic(std::optional<ItemGraphic> graphic) { graphic_ = std::move(graphic); }
    void setHeight(double height) { height_ = height; }

    // Whether the item keeps its figure's recent past, and that past with a sample taken now if
    // one is due; none for items without one.
    virtual bool keepsHistory() { return false; }
    virtual const SampleHistory* history() { return nullptr; }

    // Class name and address, as the platform describes an object.
    std::string description() const;

    // Logs "Adding InfoItem: %@" and registers the item.
    static void addInfoItemToRegistry(const std::shared_ptr<InfoItem>& item);

  private:
    int orderNr_ = 23;
    Text title_;
    Text details_;
    Text uuid_;
    Text preferedSection_;
    Text segue_;
    bool dynamic_ = false;
    std::optional<ItemGraphic> graphic_;
    std::optional<Color> color_;
    double height_ = -1.0;
};

// "prefix.member": the member lower-cased with every blank replaced by "_".
std::string itemIdentifier(std::string_view prefix, std::string_view member);

}  // namespace tarnwick
