#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarnwick {

// Creates objects of a family by class name, as resources name them (the storyboard's scenes,
// the application delegate).
template <typename Base>
class ClassRegistry {
  public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    static void add(const std::string& className, Factory factory) {
        factories()[className] = std::move(factory);
    }
    static std::shared_ptr<Base> make(const std::string& className) {
        const auto it = factories().find(className);
        return it == factories().end() ? nullptr : it->second();
    }
    static bool contains(const std::string& className) { return factories().contains(className); }

    // Declared as a static object in the file that defines the class.
    struct Registrar {
        Registrar(const std::string& className, Factory factory) {
            add(className, std::move(factory));
        }
    };

  private:
    static std::map<std::string, Factory>& factories() {
        static std::map<std::string, Factory> map;
        return map;
    }
};

}  // namespace tarnwick
