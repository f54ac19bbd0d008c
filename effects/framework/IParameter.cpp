#include "effects/framework/IParameter.h"

namespace vesk::bramel::effect {

const IParameter::ParameterDescription IParameter::sm_unknownDescription = {"----", 0, 0, 0};

} // namespace vesk::bramel::effect
