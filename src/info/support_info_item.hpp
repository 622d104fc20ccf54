#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// The rows of the About screen: logo, the maker's pages, developer, name, version, build date.
class SupportInfoItem : public InfoItem {
  public:
    SupportInfoItem(Text title, Text details, Text segue);

    static void load();
    // The compiler's build date in the short date style of the neutral locale.
    static std::string GetBuildDate();
    // Parses the compiler's "Mmm dd yyyy" and "hh:mm:ss" and formats the date alone.
    static std::string buildDateFrom(const std::string& date, const std::string& time);

    Text details() override;
    Text uuid() override;
    Text preferedSection() override { return "Support"; }
    std::optional<ItemGraphic> graphic() override;
    double height() override;

  private:
    bool isTitled(std::string_view title);
};

}  // namespace tarnwick
