/*
 * Lists the main window's command actions as pairs of an action's object name and the slot its
 * triggered signal reaches, and greys out each action whose slot the window lacks. commandActions
 * builds the table once and hands out the same vector on every call. disableUnbuiltCommands walks
 * that table, looks each action up among the window's children by object name, and asks hasSlot
 * whether the window's meta-object has a slot of that name. Nothing here connects signals: the
 * names only decide which actions stay enabled.
 */
#include "ui/CommandActions.h"

#include <QAction>
#include <QMetaMethod>
#include <QWidget>

const std::vector<CommandAction>& commandActions()
{
    // The function-local static is built on the first call and lives until program exit, so the
    // returned reference and the string literals it points to stay valid for every caller. Most
    // slot names follow the on_<object>_<signal> pattern of Qt's auto-connection by name. A new
    // command needs its pair added here, with both names spelled exactly as the form and the
    // window declare them, or its action is greyed or skipped.
    static const std::vector<CommandAction> actions = {
        {"actionSave_Visualization", "on_actionSave_Visualization_triggered"},
        {"actionSave_Kova_Data", "on_actionSave_Kova_Data_triggered"},
        {"actionOpen_Kova_Data", "on_actionOpen_Kova_Data_triggered"},
        {"actionSelectEntities", "on_actionSelectEntities_triggered"},
        {"actionFontSettings", "on_actionFontSettings_triggered"},
        {"actionRemoveBinaryRelationshipsOfKova", "on_actionRemoveBinaryRelationshipsOfKova_triggered"},
        {"actionRemoveUnvisibleElements", "on_actionRemoveUnvisibleElements_triggered"},
        {"actionSelectEntity", "on_actionSelectEntity_triggered"},
        {"actionSelectRelationship", "on_actionSelectRelationship_triggered"},
        {"actionaddEntity", "on_actionaddEntity_triggered"},
        {"actionaddRandomEntities", "on_actionaddRandomEntities_triggered"},
        {"actionaddRelationship", "on_actionaddRelationship_triggered"},
        {"actionMoveSelect", "on_actionMoveSelect_triggered"},
        {"actionEditElement", "on_actionEditElement_triggered"},
        {"actionManual", "on_actionManual_triggered"},
        {"actionMergeElements", "on_actionMergeElements_triggered"},
        {"actionDivideRelationship", "on_actionDivideRelationship_triggered"},
        {"actionDeleteSelectedElements", "on_actionDeleteSelectedElements_triggered"},
        {"actionRemoveElementsFromRelationship", "on_actionRemoveElementsFromRelationship_triggered"},
        {"actionSepareteEnclosingRelationship", "on_actionSepareteEnclosingRelationship_triggered"},
        {"actionSwap", "on_actionSwap_triggered"},
        {"actionRemove_Dangling_Entities", "on_actionRemove_Dangling_Entities_triggered"},
        {"actionRemove_Dangling_Relationships", "on_actionRemove_Dangling_Relationships_triggered"},
        {"actionCreate_ER_Vis", "on_actionCreate_ER_Vis_triggered"},
        {"actionAssign_Entity_Labels_With_Indices", "on_actionAssign_Entity_Labels_With_Indices_triggered"},
        {"actionAssign_Relationship_Labels_With_Indices", "on_actionAssign_Relationship_Labels_With_Indices_triggered"},
        {"actionFindConvexHull", "on_actionFindConvexHull_triggered"},
        {"actiondeleteEnclosingRelationships", "on_actiondeleteEnclosingRelationships_triggered"},
        {"actionOutputSubdata", "on_actionOutputSubdata_triggered"},
        {"actionAnimate_Optimization", "on_actionAnimate_Optimization_triggered"},
        {"actionSave_ViewPoint", "on_actionSave_ViewPoint_triggered"},
        {"actionLoad_ViewPoint", "on_actionLoad_ViewPoint_triggered"},
        {"actionAuto_Adjust_Viewpoint", "on_actionAuto_Adjust_Viewpoint_triggered"},
        {"actionAssign_Relationships_Color", "on_actionAssign_Relationships_Color_triggered"},
        {"actionAssign_Entities_Color", "on_actionAssign_Entities_Color_triggered"},
        {"actionClear_all_data", "on_actionClear_all_data_triggered"},
        {"actionCreate_Batch_Rendering", "on_actionCreate_Batch_Rendering_triggered"},
        {"actionRenderERs", "on_actionRenderERs_triggered"},
        {"actionMergeEnclosedPolygon", "on_actionMergeEnclosedPolygon_triggered"},
        {"actionRemove_Multiple_Diagon", "on_actionRemove_Multiple_Diagon_triggered"},
        {"actionSave_Dual_Kova_Data", "on_actionSave_Dual_Kova_Data_triggered"},
        {"actionSave_Dual_Visualization", "on_actionSave_Dual_Visualization_triggered"},
        {"actionOutputEvaluationTiming", "on_actionOutputEvaluationTiming_triggered"},
        {"actionClearCaption", "on_actionClearCaption_triggered"},
        {"actionOutput_Color_Scheme", "on_actionOutput_Color_Scheme_triggered"},
        {"actionLoad_Color_Scheme", "on_actionLoad_Color_Scheme_triggered"},
        {"actionLoad_Kova_Locations", "on_actionLoad_Kova_Locations_triggered"},
        {"actionselectEnclosingRelationships", "on_actionselectEnclosingRelationships_triggered"},
        {"actionClear_Gradient_Directions", "on_actionClear_Gradient_Directions_triggered"},
        {"actionSave_Console", "on_actionSave_Console_triggered"},
        {"actionClear_Console", "on_actionClear_Console_triggered"},
        {"actionCreate_Relationships_From_Cliques", "on_actionCreate_Relationships_From_Cliques_triggered"},
        {"actionOpen_Dual_Kova_Data", "on_actionOpen_Dual_Kova_Data_triggered"},
        {"actionLoad_Dual_Kova_Locations", "on_actionLoad_Dual_Kova_Locations_triggered"},
        {"actionShow_Vis_Sample_Num", "on_actionShow_Vis_Sample_Num_triggered"},
        {"actionSwitch_PrimVis_and_DualVis", "on_actionSwitch_PrimVis_and_DualVis_triggered"},
        {"actionSet_Caption", "on_actionSet_Caption_triggered"},
        {"actionSave_Both_Visualization", "on_actionSave_Both_Visualization_triggered"},
        {"actionOpen_CSV_File", "on_actionOpen_CSV_File_triggered"},
        {"actionConvert_to_Linear", "on_actionConvert_to_Linear_triggered"},
        {"actionSave_All_Color_Schemes_Results", "on_actionSave_All_Color_Schemes_Results_triggered"},
        {"actionRemove_PolygonsOfCard", "on_actionRemove_PolygonsOfCard_triggered"},
        {"actionShow_Console_on_Screen", "on_actionShow_Console_on_Screen_triggered"},
        {"actionBringReToFront", "on_actionBringReToFront_triggered"},
        {"actionBringReToBack", "on_actionBringReToBack_triggered"},
        {"actionConvert_to_2_Linear", "on_actionConvert_to_2_Linear_triggered"},
        {"actionSet_Polygon_Boundary_Width", "on_actionSet_Polygon_Boundary_Width_triggered"},
        {"actionSet_Nodes_Boundary_Width", "on_actionSet_Nodes_Boundary_Width_triggered"},
        {"actionLights_Settings", "on_actionLights_Settings_triggered"},
        {"actionReload_Shaders", "on_actionReload_Shaders_triggered"},
        {"actionCloseAllDockableWidgets", "on_actionCloseAllDockableWidgets_triggered"},
        {"actionSave_High_Res_Image", "on_actionSave_High_Res_Image_triggered"},
        {"actionCreate_Cliques_from_Relationships", "on_actionCreate_Cliques_from_Relationships_triggered"},
        {"actionChange_Entity_Boundary_Color", "on_actionChange_Entity_Boundary_Color_triggered"},
        {"action_optimize_layout", "on_action_optimize_layout_triggered"},
        {"actionstopOptimization", "on_actionstopOptimization_triggered"},
        {"actionUse_Low_Sepecular_Lighting", "on_actionUse_Low_Sepecular_Lighting_triggered"},
        {"actionUse_High_Specular_Lighting", "on_actionUse_High_Specular_Lighting_triggered"},
        {"actionConstruct_Power_Graph", "on_actionConstruct_Power_Graph_triggered"},
        {"actionCreate_Relationships_From_KCliques", "on_actionCreate_Relationships_From_KCliques_triggered"},
        {"actionCreate_Relationships_From_KClans", "on_actionCreate_Relationships_From_KClans_triggered"},
        {"actionConver_to_Simple", "on_actionConver_to_Simple_triggered"},
        {"actionRemove_Non_repeated_Relationships", "on_actionRemove_Non_repeated_Relationships_triggered"},
        {"actionOnly_Do_Individual_Optimization", "on_actionOnly_Do_Individual_Optimization_triggered"},
        {"actionOptimzie_With_Fixed_Verts", "on_actionOptimzie_With_Fixed_Verts_triggered"},
        {"actionDeleteRelationships", "on_actionDeleteRelationships_triggered"},
        // Not named after its action: the window connects it itself.
        {"actionCreate_Dual_VisWidget", "createDualERdata"},
    };
    return actions;
}

namespace {

// Matches by bare method name, so any overload of the slot counts whatever its parameters, while
// signals and invokable methods of that name do not. methodCount includes the methods of every
// base class, so an inherited slot also counts.
bool hasSlot(const QMetaObject* meta, const char* name)
{
    // The scan is linear in the method count and is repeated for each table entry, so one call
    // costs about entries times methods comparisons.
    for (int m = 0; m < meta->methodCount(); ++m) {
        QMetaMethod method = meta->method(m);
        // QMetaMethod::name returns a QByteArray, and comparing it with a C string compares the
        // characters, not the pointers.
        if (method.methodType() == QMetaMethod::Slot && method.name() == name)
            return true;
    }
    return false;
}

} // namespace

// Call this after the form has built its actions, because an action that findChild cannot find
// under its name is skipped and not counted. This function only disables actions and never enables
// them again, so a command greyed here stays greyed until other code changes it.
int disableUnbuiltCommands(QWidget* window)
{
    int disabled = 0;
    // The entry whose slot is not named after its action is checked the same way: its action stays
    // enabled only if the window has a slot of exactly that name.
    for (const CommandAction& command : commandActions()) {
        // findChild searches the window's children recursively and returns the first match, so if
        // two actions share a name only one is checked. QString::fromLatin1 suits the plain ASCII
        // names of the table.
        auto* action = window->findChild<QAction*>(QString::fromLatin1(command.action));
        // The slot is looked up on window->metaObject(), the meta-object of the window's actual
        // class, so slots declared in the concrete main-window class are found even though the
        // parameter is a plain QWidget.
        if (action && !hasSlot(window->metaObject(), command.slot)) {
            action->setEnabled(false);
            // An action that was already disabled is still counted. For example, a form with all
            // its actions, on a window missing three of the slots, gives 3.
            ++disabled;
        }
    }
    // Zero means every action found in the form has its slot.
    return disabled;
}
