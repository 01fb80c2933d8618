#pragma once

#include "sensors/ReadingsCatalog.h"
#include "sensors/Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace corvatine {

/// The catalog of a source that offers no more than its sensor key's values, `names` as the
/// key listed them (a listing costs a read a value on some registries): each value
/// whose name begins with "V", in the key's order, named by its identifier, labelled by the
/// "Label." value of that identifier where there is one, read when it is first asked for. It reads
/// through `key`, which must outlive it; choosing and watching change nothing, as the key shows
/// what it holds.
std::unique_ptr<ReadingsCatalog> CatalogOfKeyValues(RegistryReader& key,
                                                    const std::vector<std::string>& names);

} // namespace corvatine
