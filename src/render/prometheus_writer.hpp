#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Writes Prometheus' text exposition format: each family's HELP and TYPE lines, then its
// samples. Label values and help texts are escaped as the format requires, and bytes that are
// not well-formed UTF-8 become U+FFFD, since one bad byte makes a scraper drop the whole file.
class PrometheusWriter {
  public:
    using Labels = std::vector<std::pair<std::string_view, std::string>>;

    // Starts a family; `type` is "gauge", "counter", "info" and so on as the format names them.
    PrometheusWriter& family(std::string_view name, std::string_view type, std::string_view help);
    // A sample of the family last started.
    PrometheusWriter& sample(const Labels& labels, double value);
    PrometheusWriter& sample(double value) { return sample({}, value); }

    const std::string& str() const { return out_; }

  private:
    void appendEscaped(std::string_view text, bool inLabel);
    std::string out_;
    std::string name_;
};

}  // namespace tarnwick
