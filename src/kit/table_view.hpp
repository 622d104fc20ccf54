#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/view.hpp"

namespace tarnwick {

// What a fact's row says of its fact: it holds; it fails; it fails only as it already failed in
// the known-good recording (accepted); it found nothing in what it could read but could not read
// all (not verified); or it has no counterpart on the device. The last two are neither a pass nor
// a failure.
enum class RowVerdict { Holds, Fails, Accepted, NotVerified, NotApplicable };

inline constexpr int UITableViewCellAccessoryNone = 0;
inline constexpr int UITableViewCellAccessoryDisclosureIndicator = 1;
inline constexpr double UITableViewAutomaticDimension = -1.0;

class TableViewCell : public View {
  public:
    using Factory =
        std::function<std::shared_ptr<TableViewCell>(std::string reuseIdentifier, double width)>;
    explicit TableViewCell(std::string reuseIdentifier, double width = 0);

    // Cell classes by the name a storyboard gives them.
    static void registerClass(const std::string& className, Factory factory);
    static std::shared_ptr<TableViewCell> make(const std::string& className,
                                               std::string reuseIdentifier, double width);
    struct Registrar {
        Registrar(const std::string& className, Factory factory) {
            registerClass(className, std::move(factory));
        }
    };

    // The platform's layout of a cell with a value: the content view narrowed by an accessory,
    // the title fitted to its text at the left margin, the value at the right.
    virtual void layoutSubviews();
    // A cell class's indicator beside its texts, and the verdict it stands for; none here.
    virtual std::shared_ptr<View> infoView() const { return nullptr; }
    virtual std::optional<RowVerdict> verdict() const { return std::nullopt; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    int accessoryType() const { return accessoryType_; }
    void setAccessoryType(int type) { accessoryType_ = type; }
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view) { accessoryView_ = std::move(view); }

  private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    int accessoryType_ = UITableViewCellAccessoryNone;
    std::shared_ptr<View> accessoryView_;
};

class TableViewController;

class TableView : public View {
  public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(double width)>;

    void registerPrototype(const std::string& identifier, CellFactory factory);
    // A cell of the prototype, as wide as the table; reused for the same position.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     IndexPath indexPath);
    // Asks for every visible row again; the renderer that shows the table listens.
    void reloadData();
    // Asks for these rows again; the others keep what they show.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths);
    // The rows asked for again since the renderer last took them: all of them, or those named.
    struct PendingReload {
        bool everything = true;
        std::set<IndexPath> rows;
    };
    PendingReload takePendingReload();
    std::uint64_t reloadCount() const { return reloadCount_; }
    void setReloadObserver(std::function<void()> observer) { onReload_ = std::move(observer); }

    void selectRowAtIndexPath(IndexPath indexPath) { selected_ = indexPath; }
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    const std::optional<IndexPath>& indexPathForSelectedRow() const { return selected_; }

  private:
    std::map<std::string, CellFactory> prototypes_;
    std::map<std::pair<int, int>, std::shared_ptr<TableViewCell>> reusable_;
    std::uint64_t reloadCount_ = 0;
    std::function<void()> onReload_;
    PendingReload pending_;
    std::optional<IndexPath> selected_;
};

}  // namespace tarnwick
