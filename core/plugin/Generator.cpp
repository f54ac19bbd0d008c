#include "core/plugin/Generator.h"

namespace vesk::morv {

// The one sample type the framework renders; its virtual table is emitted here.
template class Generator<float>;

} // namespace vesk::morv
