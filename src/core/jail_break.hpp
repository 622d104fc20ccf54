#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/info_item.hpp"

namespace tarnwick {

using Identifiers = std::optional<std::vector<std::string>>;

class JailBreakProtocol {
  public:
    virtual ~JailBreakProtocol() = default;
    virtual Text title() = 0;
    virtual std::string description() const = 0;
    virtual bool checkForJB() = 0;
    virtual Text uuid() = 0;
    virtual Identifiers positiveTests() = 0;
    virtual Identifiers negativeTests() = 0;
    virtual int orderNr() = 0;
};

// A jailbreak recognised by facts that must hold and facts that must fail.
class JailBreak : public JailBreakProtocol {
  public:
    Identifiers positiveTests() override { return std::nullopt; }
    Identifiers negativeTests() override { return std::nullopt; }
    int orderNr() override { return 23; }
    bool checkForJB() override;

    bool checkIfAllTestsInArrayAreTrue(const Identifiers& identifiers);
    bool checkIfAllTestsInArrayAreFalse(const Identifiers& identifiers);

    // Logs "Adding JailBreak: %@" and registers the object.
    static void addJailBreakToRegistry(const std::shared_ptr<JailBreak>& jailBreak);
};

// Any failing jailbreak fact but the kernel-task one betrays an unknown jailbreak.
class CustomJailBreak : public JailBreak {
  public:
    static void load();

    Text uuid() override { return "jb.custom"; }
    std::string description() const override { return "Custom JB"; }
    Text title() override { return "Custom Jailbreak"; }
    int orderNr() override { return 99; }
    bool checkForJB() override;
};

}  // namespace tarnwick
