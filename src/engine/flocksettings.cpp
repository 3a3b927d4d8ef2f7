/*
 * Resolves setting names by a linear search of the FlockSettings table and carries given values
 * into the engine through each row's member pointer.
 */
#include "engine/flocksettings.h"

#include <stdexcept>

namespace boids {

const TFlockSetting* FindFlockSetting(std::string_view name) noexcept {
    // By reference, not by copy: TGivenSettings::Index subtracts the table's start from the
    // entry's address.
    for (const TFlockSetting& setting : FlockSettings) {
        if (name == setting.Name) {
            return &setting;
        }
    }
    return nullptr;
}

std::string FlockSettingNames() {
    std::string names;
    for (const TFlockSetting& setting : FlockSettings) {
        names += names.empty() ? "" : ", ";
        names += setting.Name;
    }
    return names;
}

std::optional<double>& TGivenSettings::At(std::string_view name) {
    const TFlockSetting* setting = FindFlockSetting(name);
    if (setting == nullptr) {
        throw std::out_of_range("no flock setting '" + std::string(name) + "'");
    }
    return (*this)[*setting];
}

const std::optional<double>& TGivenSettings::At(std::string_view name) const {
    // The cast is sound because the other overload modifies nothing itself and the result goes out
    // as const.
    return const_cast<TGivenSettings&>(*this).At(name);
}

void TGivenSettings::ApplyTo(TBoidEngine& engine) const noexcept {
    for (const TFlockSetting& setting : FlockSettings) {
        // Tests presence, not value: a given 0.0 is still written.
        if (const std::optional<double>& value = (*this)[setting]) {
            engine.*setting.Engine = *value;
        }
    }
}

}  // namespace boids
