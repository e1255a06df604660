#pragma once
// An installed binary, PREFIX/bin/moonvale-ar, finds its files in PREFIX/share/moonvale-ar;
// one run from its build folder keeps the source tree it was built from.
namespace runner {

// Points the data root at the installed share folder when this binary is an installed one.
void findInstalledData();

} // namespace runner
