#pragma once

#include <memory>
#include <optional>

#include "kit/table_view.hpp"

namespace tarnwick {

// A security fact's row: its title with a state indicator (the info view) at the trailing edge.
class ArtefactTableViewCell : public TableViewCell {
  public:
    using TableViewCell::TableViewCell;

    std::shared_ptr<View> infoView() const override { return infoView_; }
    // Replaces the previous info view, which leaves the content view.
    void setInfoView(std::shared_ptr<View> view);
    std::optional<RowVerdict> verdict() const override { return verdict_; }
    void setVerdict(std::optional<RowVerdict> verdict) { verdict_ = verdict; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<View> infoView_;
    std::optional<RowVerdict> verdict_;
};

}  // namespace tarnwick
