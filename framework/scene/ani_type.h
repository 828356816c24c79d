#pragma once
// The animation types the players cross-fade to: each member's name is the name of an
// animation state.

#include "engine/core/enum_description.h"

#include <cstdint>
#include <string>

namespace GameEnum {

enum class AniType : int32_t {
    Null = 0,
    Stand1 = 1, Stand2, Stand3, Stand4, Stand5, Stand6,
    Walk1 = 11, Walk2, Walk3, Walk4, Walk5, Walk6,
    Run1 = 21, Run2, Run3, Run4, Run5, Run6,
    Cook1 = 31, Cook2, Cook3, Cook4, Cook5, Cook6,
    Sit1 = 41, Sit2, Sit3, Sit4, Sit5, Sit6,
    Clean1 = 51, Clean2, Clean3, Clean4, Clean5, Clean6,
    Use1 = 61, Use2 = 62,
    Eat1 = 71,
};

// The state name for a value: the member's name, or the value's decimal digits when no
// member has it ("7").
std::string AniTypeStateName(int32_t aniType);

}  // namespace GameEnum

#define VELDE_ANI(n) {GameEnum::AniType::n, #n}
template <>
struct velde::EnumDescription<GameEnum::AniType> {
    static constexpr velde::EnumEntry<GameEnum::AniType> entries[] = {
        VELDE_ANI(Null),
        VELDE_ANI(Stand1), VELDE_ANI(Stand2), VELDE_ANI(Stand3), VELDE_ANI(Stand4), VELDE_ANI(Stand5), VELDE_ANI(Stand6),
        VELDE_ANI(Walk1),  VELDE_ANI(Walk2),  VELDE_ANI(Walk3),  VELDE_ANI(Walk4),  VELDE_ANI(Walk5),  VELDE_ANI(Walk6),
        VELDE_ANI(Run1),   VELDE_ANI(Run2),   VELDE_ANI(Run3),   VELDE_ANI(Run4),   VELDE_ANI(Run5),   VELDE_ANI(Run6),
        VELDE_ANI(Cook1),  VELDE_ANI(Cook2),  VELDE_ANI(Cook3),  VELDE_ANI(Cook4),  VELDE_ANI(Cook5),  VELDE_ANI(Cook6),
        VELDE_ANI(Sit1),   VELDE_ANI(Sit2),   VELDE_ANI(Sit3),   VELDE_ANI(Sit4),   VELDE_ANI(Sit5),   VELDE_ANI(Sit6),
        VELDE_ANI(Clean1), VELDE_ANI(Clean2), VELDE_ANI(Clean3), VELDE_ANI(Clean4), VELDE_ANI(Clean5), VELDE_ANI(Clean6),
        VELDE_ANI(Use1),   VELDE_ANI(Use2),
        VELDE_ANI(Eat1),
    };
};
#undef VELDE_ANI
