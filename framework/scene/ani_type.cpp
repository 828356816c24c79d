/*
 * Looks a number up among the AniType entries, falling back on its digits.
 */
#include "framework/scene/ani_type.h"

namespace GameEnum {

std::string AniTypeStateName(int32_t aniType) {
    const char* name = velde::EnumName(static_cast<AniType>(aniType), nullptr);
    return name ? std::string(name) : std::to_string(aniType);
}

}  // namespace GameEnum
