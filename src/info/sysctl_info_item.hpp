#pragma once

#include <string>

#include "core/info_item.hpp"
#include "foundation/value.hpp"

namespace tarnwick {

// One kernel variable read through sysctlbyname and turned into a row's value text.
class SysctlInfoItem : public InfoItem {
  public:
    SysctlInfoItem(std::string sysctl, std::string title, int type, bool dynamic);

    static void load();
    // The 65 variables: name to {"title", "type", and "dynamic" for the live one}.
    static const Value& table();

    Text uuid() override;
    Text details() override;
    void setDetails(Text details) override { value_ = std::move(details); }
    Text preferedSection() override { return "Support"; }

    const std::string& sysctl() const { return sysctl_; }
    void setSysctl(std::string sysctl) { sysctl_ = std::move(sysctl); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  private:
    Text readValue();
    Text readText();
    Text readRecord();

    std::string sysctl_;
    int type_;
    Text value_;
};

}  // namespace tarnwick
