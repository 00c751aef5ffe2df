// The chain builder: the console text around the placement, and the
// end-to-end distance in the exact order of operations and roundings.
#include "backbone/chain_builder.hpp"

#include <cmath>

#include "backbone/program_data.hpp"
#include "textio/print.hpp"

namespace pepchain {

using textio::PrintItem;
using textio::PrintValue;
using textio::Separator;

void ReportEndToEndDistance() {
  PrintItem(PrintValue::Text("DISTANCE:"), Separator::kNothing);
  PrintItem(PrintValue::Number(EndToEndDistance()), Separator::kLineEnd);
}

Real EndToEndDistance() {
  ProgramData& program = Program();
  const AtomTable& atoms = program.atomTable;
  const auto k = static_cast<std::size_t>(program.atomCount);
  // The cast makes the subtraction run in Extended, and each difference is rounded to a Real
  // before it is squared; skipping that store could change the printed digits.
  const Real dx = StoreReal(static_cast<Extended>(atoms.x[1]) - atoms.x[k]);
  const Real dy = StoreReal(static_cast<Extended>(atoms.y[1]) - atoms.y[k]);
  const Real dz = StoreReal(static_cast<Extended>(atoms.z[1]) - atoms.z[k]);
  // Squares of Reals are exact in Extended, so only the additions and the final store round.
  // Differences 3, 4 and 0 give 25, whose root below is 5.
  const Real d2 = StoreReal(static_cast<Extended>(dx) * dx + static_cast<Extended>(dy) * dy +
                            static_cast<Extended>(dz) * dz);
  return StoreReal(std::sqrt(static_cast<Extended>(d2)));
}

namespace {

// place must fill the atom table and set atomCount before it returns, because the distance is read
// from both. If it throws, the heading is already out and no distance follows.
template <typename Placement>
void BuildChainWith(Placement place) {
  PrintItem(PrintValue::Text("CALCULATING NEW COORDINATES:"), Separator::kNothing);
  place();
  ReportEndToEndDistance();
}

}  // namespace

void BuildChainPlain() {
  BuildChainWith([] { PlaceChainPlain(); });
}

void BuildChainFast(const FastChainOptions& options) {
  BuildChainWith([&options] { PlaceChainFast(options); });
}

void BuildChain() {
  BuildChainWith([] { PlaceChain(); });
}

void PlaceChain() {
#if defined(PEPCHAIN_PLAIN_BUILDER) && PEPCHAIN_PLAIN_BUILDER
  PlaceChainPlain();
#else
  // PlaceChainFast itself falls back to PlaceChainPlain when the x87 precision or rounding is not
  // the default.
  PlaceChainFast(FastChainOptions{});
#endif
}

}  // namespace pepchain
