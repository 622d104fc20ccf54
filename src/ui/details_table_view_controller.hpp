/*
 * Declares a screen that adds only its sections on load.
 */
#pragma once

#include "ui/abstract_table_view_controller.hpp"

namespace tarnwick {

class DetailsTableViewController : public AbstractTableViewController {
  public:
    void viewDidLoad() override;
};

}  // namespace tarnwick
