#pragma once
// Component lookups for the scripts, by a class table or a class name:
//   obj:GetComponent(Button)          obj:GetComponent("Framework.UI.UIEventHandler")
//   obj:GetComponents(Image)          obj:GetComponentInChildren(Text, includeInactive)
//   obj:GetComponentInParent(Canvas)  obj:AddComponent(Button)
// on scene objects and on components (which ask their scene object).

namespace velde::lua {
class State;
}

namespace Framework {

void BindComponentLookups(velde::lua::State& state);

}  // namespace Framework
