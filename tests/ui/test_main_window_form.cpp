// The main window's form: the action catalogue, the menus, the tool bar and the docks; and the
// real window's wiring: every command reached, nothing greyed, nothing warned.

#include "TestSupport.h"
#include "WindowSystem.h"

#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/UiResources.h"
#include "ui_DockSelectElement.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace {

// How an action is expected to reach the main window. None means the window must hold no
// connection from it. The wiring test only tells None apart from the other two values, so Plain
// versus Bool is recorded here but never checked.
enum class Slot { None, Plain, Bool };

// One expected row per action of the form. The first test compares each field against the built
// form, and the wiring test reuses name and slot.
struct ActionRow
{
    // Object name of the action. It is compared against objectName() and is also the key for
    // findChild in the wiring test, so it must be unique among the window's actions.
    const char* name;
    // Exact text, including any trailing "..." and any odd spacing, because the comparison is on
    // the whole string.
    const char* text;
    // Compared with QKeySequence::toString(), so it uses that portable form, for example
    // "Ctrl+Shift+O". An empty string means the action must have no shortcut at all.
    const char* shortcut;
    // An empty name means the action's icon must be null. A non-empty name means the file must
    // exist and also decode to a picture.
    const char* icon; // file under ":/icons/icons/"
    // Whether the action can be toggled. The Slot::Bool rows are all checkable.
    bool checkable;
    // Initial checked state straight after setupUi. The wiring test does not look at it.
    bool checked;
    // False in only four rows, the same four that both start-disabled checks name.
    bool enabled;
    // An empty entry means the tool tip is not compared. QAction makes up a tool tip from its text
    // when none is set, so an empty string could not be matched. Rich-text tips are compared as
    // their full HTML.
    const char* toolTip;
    // Expected link to the main window, used only by the wiring test.
    Slot slot;
};

// Every action of the form, in declaration order.
const ActionRow kActions[] = {
    {"actionOpen_Gene_Interaction_File", "Open Gene Interaction File...", "Ctrl+Shift+O", "noun_1509580_cc.png", false, false, true, "", Slot::None},
    {"actionSave_Visualization", "Save Visualization...", "Ctrl+V", "noun_save_image_98043.png", false, false, true, "Save Primary Visualization", Slot::Plain},
    {"actionGenerateData", "Generate Data...", "", "noun_1519440_cc.png", false, false, true, "", Slot::None},
    {"actionSave_Kova_Data", "Save Kova Data...", "Ctrl+S", "noun_603596_cc.png", false, false, true, "", Slot::Plain},
    {"actionOpen_Kova_Data", "Open Kova Data...", "", "noun_1509580_cc.png", false, false, true, "Open Kova Data", Slot::Plain},
    {"actionOpen_Authorship_File", "Open Authorship File...", "", "noun_1509580_cc.png", false, false, true, "", Slot::None},
    {"actionSelectEntities", "SelectEntities", "", "noun_177528_cc.png", true, false, true, "Select entities by drawing a polygon.", Slot::Bool},
    {"actionVisualize_Binary_Relationships_with_Digon", "Draw Binary Relationships with Digon", "", "", true, true, true, "", Slot::None},
    {"actionShowEntitys", "Entitys", "", "", true, true, true, "", Slot::None},
    {"actionShowRelationships", "N-ary Relationships", "", "", true, true, true, "", Slot::None},
    {"actionShow_Entity_Labels", "Show Entity Labels", "", "", true, true, true, "", Slot::None},
    {"actionShow_Relationship_Labels", "Show Relationship Labels", "", "", true, true, true, "", Slot::None},
    {"actionFontSettings", "Fonts Settings...", "", "", false, false, true, "", Slot::Plain},
    {"actionSelectBinary", "SelectBinary", "", "", true, false, true, "Select binary relationships with left click", Slot::None},
    {"actionSelectKovaRelationship", "SelectKovaRelationship", "", "", true, false, true, "Select N-ary relationship with left click", Slot::None},
    {"actionRemoveBinaryRelationshipsOfKova", "Remove Binary Re. of  Kova Re.", "", "", false, false, true, "Remove the edges inside each polygon", Slot::Plain},
    {"actionRemoveUnvisibleElements", "Remove Unvisible En. and Re.", "", "", false, false, true, "", Slot::Plain},
    {"actionDraw_Polygon_Boundaries", "Draw Polygon Boundaries", "", "", true, true, true, "", Slot::None},
    {"actionDraw_Polygon_Clique_Edge", "Draw Polygon Clique Edge", "", "", true, false, true, "", Slot::None},
    {"actionSelectEntity", "Select Entity", "Ctrl+E", "design.svg", true, false, true, "Select entities, double click to remove selections.", Slot::Bool},
    {"actionSelectRelationship", "Select Relationship", "Ctrl+R", "noun_589621_cc.png", true, false, true, "Select relationships, double click to remove selections.", Slot::Bool},
    {"actionaddEntity", "addEntity", "", "noun_612655_cc.png", true, false, true, "Add one enitity by left click.", Slot::Bool},
    {"actionaddRandomEntities", "addRandomEntities", "", "noun_1291736_cc.png", false, false, true, "Add a number of entities which are distributed randomly.", Slot::Plain},
    {"actionaddRelationship", "addRelationship", "", "noun_189082.png", false, false, true, "Add relationships by identifying the cardinality.", Slot::Plain},
    {"actionReorder_Polygon_By_Geometry_Center", "Starrize Polys By Geometry Center", "", "", true, true, true, "", Slot::None},
    {"actionMoveSelect", "MoveSelect", "", "noun_45503_cc.png", true, false, true, "Move selected elements.", Slot::Bool},
    {"actionEditElement", "renameElement", "", "noun_189670_cc.png", false, false, true, "Rename selected elements.", Slot::Plain},
    {"actionManual", "Manual", "", "noun_565816_cc.png", false, false, true, "", Slot::Plain},
    {"actionMergeElements", "Merge Elements", "Ctrl+M", "merge2-512.png", false, false, true, "Merge selected entities and relationships together into one relationship.", Slot::Plain},
    {"actionDivideRelationship", "Divide Relationship", "", "noun_979068_cc.png", false, false, true, "<html><head/><body><p>Exclude a relationship from the selected relationship.</p></body></html>", Slot::Plain},
    {"actionDeleteSelectedElements", "Delete Selected Elements", "", "noun_1045985_cc.png", false, false, true, "Delete selected entities and relationships.", Slot::Plain},
    {"actionRemoveElementsFromRelationship", "Remove Entities From Relationship", "", "noun_1112746_cc.png", false, false, true, "<html><head/><body><p>Exclude entities from the selected relationship.</p></body></html>", Slot::Plain},
    {"actionSepareteEnclosingRelationship", "Separete Relationship from Enclosing", "", "noun_1103819_cc.png", false, false, true, "The enclosed relationship will be separated with leave two common enities", Slot::Plain},
    {"actionSwap", "Swap", "", "noun_503845_cc.png", false, false, true, "<html><head/><body><p>Swap two entities inside one relationship.</p></body></html>", Slot::Plain},
    {"actionView_Graph_Data", "View Graph Data", "", "", true, false, true, "", Slot::None},
    {"actionView_ER_Data", "View ER Data", "", "", true, true, true, "", Slot::None},
    {"actionRemove_Dangling_Entities", "Remove Dangling En.", "", "", false, false, true, "", Slot::Plain},
    {"actionRemove_Dangling_Relationships", "Remove Dangling Re.", "", "", false, false, true, "", Slot::Plain},
    {"actionCreate_Graph_Vis", "Create Graph Vis (Creating Cliques Edges)", "", "", false, false, true, "", Slot::None},
    {"actionCreate_ER_Vis", "Create Kova Re.", "", "", false, false, true, "", Slot::Plain},
    {"actionSelectScaffolds", "SelectScaffolds", "", "noun_478802_cc.png", true, false, true, "Select the edges of the polygons to change its curvature", Slot::None},
    {"actionAssign_Entity_Labels_With_Indices", "Assign Entity Labels With Indices", "", "", false, false, true, "", Slot::Plain},
    {"actionAssign_Relationship_Labels_With_Indices", "Assign Relationship Labels With Indices", "", "", false, false, true, "", Slot::Plain},
    {"actionSaveGraphData", "Save Graph Data...", "", "", false, false, true, "", Slot::None},
    {"actionShow_Console_Information", "Show Console Information", "", "", true, true, true, "", Slot::None},
    {"actionFindConvexHull", "FindConvexHull", "", "convexhull.png", false, false, true, "Find the convex hull of the selected vertices", Slot::Plain},
    {"actionDraw_Polygon_Observer", "Draw Polygon Observer", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Polygon_Convex_Hull", "Draw Polygon Convex Hull", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Polygon_Center", "Draw Polygon Center", "", "", true, false, true, "", Slot::None},
    {"actionReorder_Polygon_By_Random_Vertex_in_Convex_Hull", "Starrize Polys By Random Vertex in Convex Hull", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Selected_Polygon_with_Red", "Draw Selected Relationship with Red Polygon", "", "", true, true, true, "", Slot::None},
    {"actionDraw_Selected_Polygon_with_Red_Boundary", "Draw Selected Relationship with Red Boundary", "", "", true, false, true, "", Slot::None},
    {"actionShow_Coordinates", "Show Coordinates", "", "", true, false, true, "", Slot::None},
    {"actiondeleteEnclosingRelationships", "deleteEnclosingRelationships", "", "noun_486396_cc.png", false, false, true, "delete all the enclosed relationships", Slot::Plain},
    {"actionOutputSubdata", "Output all sub-dataset...", "", "", false, false, true, "Separate the data into several dataset by their connections, and output each one.", Slot::Plain},
    {"actionAnimate_Optimization", "Animate Optimization Procedure", "", "", true, true, true, "", Slot::Bool},
    {"actionShow_Optimization_Info", "Show Optimization Info", "", "", true, true, true, "", Slot::None},
    {"actionSeperate_Overlapping_with_End_Points_Intersection", "Seperate Overlapping with End Points Intersections", "", "", true, false, true, "", Slot::None},
    {"actionSave_ViewPoint", "Save ViewPoint...", "", "", false, false, true, "", Slot::Plain},
    {"actionLoad_ViewPoint", "Load ViewPoint...", "", "", false, false, true, "", Slot::Plain},
    {"actionAuto_Adjust_Viewpoint", "Auto Adjust Viewpoint", "", "", true, false, true, "", Slot::Bool},
    {"actionAssign_Relationships_Color", "Assign Relationships Color...", "", "", false, false, true, "", Slot::Plain},
    {"actionAssign_Entities_Color", "Assign Entities Color...", "", "", false, false, true, "", Slot::Plain},
    {"actionOutput_Stencil_Buffer", "Output Stencil Buffer", "", "", true, false, true, "", Slot::None},
    {"actionClear_all_data", "Clear all data", "", "", false, false, true, "", Slot::Plain},
    {"actionRestart_ScreenShots_IDs", "Restart ScreenShots IDs", "", "", true, true, true, "", Slot::None},
    {"actionShow_Captions", "Show Captions", "", "", true, true, true, "", Slot::None},
    {"actionUpdateEnergyColor", "Update Energy Color", "", "", true, false, true, "Update Energy Colors", Slot::None},
    {"actionAutoUpdateEveryMovement", "Update Every Movement", "", "", true, true, true, "", Slot::None},
    {"actionShow_Bounding_Circle", "Show Layout Bounding Circle", "", "", true, false, true, "", Slot::None},
    {"actionRemap_Energies", "Remap Energies", "", "", true, false, true, "", Slot::None},
    {"actionOutput_Energies", "Output Energies for Plot", "", "", true, false, true, "", Slot::None},
    {"actionScale_Independent_Energies", "Scale Independent Energies", "", "", true, true, true, "", Slot::None},
    {"actionRescale_Bounding_Box", "Rescale Bounding Circle", "", "", true, false, true, "", Slot::None},
    {"actionUnify_Imaged_Based_Energy_Units", "Nomalized Imaged Based Energy", "", "", true, true, true, "", Slot::None},
    {"actionZooming_Factor", "Zooming Optimization", "", "", true, false, true, "", Slot::None},
    {"actionReordering_Optimization", "Reordering Polys", "", "", true, false, true, "", Slot::None},
    {"actionShow_Debug_Info", "Show Debug Info", "", "", true, false, true, "", Slot::None},
    {"actionShow_Debug_Points", "Show Debug Points", "", "", true, false, true, "", Slot::None},
    {"actionShow_Debug_Vis", "Show Debug Vis", "", "", true, false, true, "", Slot::None},
    {"actionUse_Index_as_labels", "Use Index as Labels", "", "", true, false, true, "", Slot::None},
    {"actionShow_Energy_Every_Movement", "Show Energy Caption", "", "", true, true, true, "", Slot::None},
    {"actionPoly_Rotation_Incident_Vertices", "Poly Rotation Optimization (Each Incident Vertices)", "", "", true, true, true, "", Slot::None},
    {"actionPoly_Rotation_Center_or_Single_Common", "Poly Rotation Optimization (Center or Single Common)", "", "", true, false, true, "", Slot::None},
    {"actionPoly_Movement_Optimization", "Poly Movement Optimization", "", "", true, true, true, "", Slot::None},
    {"actionVertices_Movement_Optimization", "Vertices Movement Optimization", "", "", true, true, true, "", Slot::None},
    {"actionPoly_Scale_Optimization", "Poly Scale Optimization", "", "", true, true, true, "", Slot::None},
    {"actionFlip_Polys", "Flip Polys", "", "", false, false, true, "", Slot::None},
    {"actionApply_Process_Event", "Apply Process Event", "", "", true, false, true, "", Slot::None},
    {"actionDebug_Mode_Optimization", "Debug Mode Optimization", "", "", true, true, true, "", Slot::None},
    {"actionShow_Every_Tried_Layout", "Show Every Tried Layout", "", "", true, false, true, "", Slot::None},
    {"actionOpen_IMBD_File", "Open IMBD File...", "", "noun_1509580_cc.png", false, false, true, "", Slot::None},
    {"actionUse_average_digon_area_as_reference", "Use average digon area as reference", "", "", true, true, true, "", Slot::None},
    {"actionDraw_Polygon_With_Curved_Scaffolds", "Draw Polygon With Curved Scaffolds", "", "", true, true, true, "", Slot::None},
    {"actionShow_Principle_Directions", "Show Overall Principle Directions", "", "", true, false, true, "", Slot::None},
    {"actionMoveVertex_Along_Principle_Directions", "Move Vertex Along Principle Directions", "", "", true, true, true, "", Slot::None},
    {"actionUse_Scan_Conversion_Energy", "Use Scan Conversion Energy", "", "", true, true, true, "", Slot::None},
    {"actionMove_Polygon_Along_Principle_Directions", "Move Polygon Along Principle Directions", "", "", true, true, true, "", Slot::None},
    {"actionShow_Each_Vertex_Principle_Directions", "Show Each Vertex Principle Directions", "", "", true, true, true, "", Slot::None},
    {"actionUseVertexLocalPrincipleDirectionOnce", "Use Local Principle Directions for Vertex Once", "", "", true, false, true, "", Slot::None},
    {"actionSwap_layers_to_minimize_length_of_sticks", "Swap layers to minimize length of sticks", "", "", true, false, true, "", Slot::None},
    {"actionUseVertexLocalPrincipleDirectionThrice", "Use Local Principle Directions for Vertex thrice", "", "", true, false, true, "", Slot::None},
    {"actionUseVertexRandomDirection", "Use Random Directions", "", "", true, false, true, "", Slot::None},
    {"actionCreate_Cluster_Script", "Create Cluster Script...", "", "", false, false, false, "", Slot::None},
    {"actionCreate_Batch_Rendering", "Render ERs in a Directory...", "", "", false, false, true, "", Slot::Plain},
    {"actionRenderERs", "Render ERs...", "", "", false, false, true, "", Slot::Plain},
    {"actionLoad_Data_With_Center_It", "Load Data With Center It", "", "", true, true, true, "", Slot::None},
    {"actionScale_Polygons_For_different_Layers", "Scale Polygons For different Layers", "", "", true, true, true, "", Slot::None},
    {"actionGradient_Transparent_3D_polygons", "Gradient Transparent 3D polygons", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Cylinders", "Draw Edge as Cylinder", "", "", true, true, true, "", Slot::None},
    {"actionReverse_Sort", "Reverse Sort", "", "", true, false, true, "", Slot::None},
    {"actionFix_Lighting_relative_To_Model", "Fix Lighting relative To Model", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Hubs", "Draw Hubs", "", "", true, true, true, "", Slot::None},
    {"actionAutomatic_Save_ER", "Automatic Save ER", "", "", true, false, true, "", Slot::None},
    {"actionMergeEnclosedPolygon", "MergeEnclosedPolygon", "", "noun_192536_cc.png", false, false, true, "Merge polygons which are enclosed by selected entities", Slot::Plain},
    {"actionLoad_Attributes", "Load Attributes...", "", "noun_1509580_cc.png", false, false, true, "", Slot::None},
    {"actionUse_Attributes_0", "Use Attributes 0", "", "", true, true, true, "", Slot::None},
    {"actionUse_Attributes_1", "Use Attributes 1", "", "", true, false, true, "", Slot::None},
    {"actionUse_Attributes_2", "Use Attributes 2", "", "", true, false, true, "", Slot::None},
    {"actionUse_Attributes_3", "Use Attributes 3", "", "", true, false, true, "", Slot::None},
    {"actionRemove_Multiple_Diagon", "Remove Multiple Relationships", "", "", false, false, true, "", Slot::Plain},
    {"actionSave_Dual_Kova_Data", "Save Dual Kova Data...", "Ctrl+Shift+N", "noun_603596_cc.png", false, false, true, "", Slot::Plain},
    {"actionSave_Dual_Visualization", "Save Dual Visualization...", "Ctrl+Shift+V", "noun_save_image_98043.png", false, false, true, "", Slot::Plain},
    {"actionCreate_Dual_VisWidget", "Create Dual Vis", "", "", false, false, true, "", Slot::None},
    {"actionOptArithMoveEachVertex", "Move Each Vertex", "", "", true, false, true, "", Slot::None},
    {"actionOptArithReorderEachPolygon", "Reorder Each Polygons", "", "", true, false, false, "", Slot::None},
    {"actionOptArithRepulseEachPolygons", "Repulse Each Polygons", "", "", true, false, true, "", Slot::None},
    {"actionOptArithMoveAllVertices", "Move All Vertices", "", "", true, false, true, "", Slot::None},
    {"actionOptArithMoveEachPolygon", "Move Each Polygon", "", "", true, false, true, "", Slot::None},
    {"actionOptArithRotateEachPolygon", "Rotate Each Polygon", "", "", true, false, true, "", Slot::None},
    {"actionOptArithScaleEachPolygon", "Scale Each Polygon", "", "", true, false, true, "", Slot::None},
    {"actionOutputEnergyConsole", "Output Energy (Console)", "", "", true, false, true, "", Slot::None},
    {"actionUse_Local_Principle_Directions_For_All_Vertices", "Use Local Principle Directions (MAV)", "", "", true, false, true, "", Slot::None},
    {"actionAdaptive_Optimization", "Adaptive Optimization Weights", "", "", true, false, true, "", Slot::None},
    {"actionStop_Operations_No_Longer_Helpful", "Stop Operations No Longer Helpful", "", "", true, false, true, "", Slot::None},
    {"actionUse_Vertex_Cardinality_as_Direction_Weight_MAV", "Use Vertex Cardinality as Direction Weight (MAV)", "", "", false, false, true, "", Slot::None},
    {"actionRotate_Each_Polygon_Around_Incident", "Rotate Each Polygon Around Incident", "", "", true, false, true, "", Slot::None},
    {"actionOutputEvaluationTiming", "Output Evaluation Timing...", "", "", false, false, true, "Output Evaluation Timing", Slot::Plain},
    {"actionClearCaption", "Clear Caption", "", "", false, false, true, "", Slot::Plain},
    {"actionClearTimingResults", "Clear Timing Results", "", "", false, false, true, "", Slot::None},
    {"actionRecord_Evaluation_Timing", "Record Evaluation Timing", "", "", true, false, true, "", Slot::None},
    {"actionShow_Polygons_Bounding_Box", "Show Bounding Box for Each Polygon", "", "", true, false, true, "", Slot::None},
    {"actionOutput_Color_Scheme", "Output Color Scheme...", "", "", false, false, true, "", Slot::Plain},
    {"actionLoad_Color_Scheme", "Load Color Scheme...", "", "", false, false, true, "", Slot::Plain},
    {"actionOutput_Polygons_For_Matlab", "Output Polygons For Matlab...", "", "", false, false, true, "", Slot::None},
    {"actionReordering_Vertices_HLBFGS", "Reordering Vertices HLBFGS", "", "", true, false, true, "", Slot::None},
    {"actionEntanglement_Analysis", "Show Entanglement Analysis...", "", "", false, false, true, "", Slot::None},
    {"actionFix_PrimVis_Size", "Fix PrimVis Size...", "", "", true, false, true, "", Slot::None},
    {"actionLoad_Kova_Locations", "Load Kova Locations...", "", "noun_778853_cc.png", false, false, true, "", Slot::Plain},
    {"actionselectEnclosingRelationships", "selectEnclosingRelationships", "", "noun_select geometry_697409.png", false, false, true, "", Slot::Plain},
    {"actionClear_Gradient_Directions", "Clear Gradient Directions", "", "", false, false, true, "", Slot::Plain},
    {"actionShow_Dual_View", "Show Dual View", "", "", false, false, true, "", Slot::None},
    {"actionSave_Console", "Save Console...", "", "", false, false, true, "", Slot::Plain},
    {"actionClear_Console", "Clear Console...", "", "", false, false, true, "", Slot::Plain},
    {"actionCreate_Relationships_From_Cliques", "Create Re. From Cliques", "", "", false, false, true, "", Slot::Plain},
    {"actionAuto_Focused_Vis_Switch", "Auto Focused Vis Switch", "", "", true, true, true, "", Slot::None},
    {"actionOpen_Dual_Kova_Data", "Open Dual Kova Data...", "", "noun_1509580_cc.png", false, false, true, "", Slot::Plain},
    {"actionLoad_Dual_Kova_Locations", "Load Dual Kova Locations...", "", "noun_778853_cc.png", false, false, true, "", Slot::Plain},
    {"actionPredefined_Layout_1", "Predefined Layout 1", "", "", false, false, true, "", Slot::None},
    {"actionFix_DualVis_Size", "Fix DualVis Size...", "", "", true, false, true, "", Slot::None},
    {"actionAuto_Select_Elements_in_Other_Vis", "Auto Select Dual Elements", "", "", true, false, true, "<html><head/><body><p>Auto Select Dual Elements in the other Vis</p></body></html>", Slot::None},
    {"actionShow_Vis_Sample_Num", "Show Vis Sample Num", "", "", false, false, true, "", Slot::Plain},
    {"actionSwitch_PrimVis_and_DualVis", "Switch PrimVis and DualVis", "", "", false, false, true, "", Slot::Plain},
    {"actionHighlight_Selected_Elements", "Highlight Selected Elements", "", "", true, false, true, "", Slot::None},
    {"actionSet_Caption", "Set Caption...", "", "", false, false, true, "", Slot::Plain},
    {"actionShow_Unoptimizable_Elements", "Show Unoptimizable Elements", "", "", true, false, true, "", Slot::None},
    {"actionMergeToVRe", "Merge to Virtual Relationship", "", "noun_shape_2521189.png", false, false, true, "Merge selected relationships to virtual relationship", Slot::None},
    {"actionDraw_As_Graph", "Draw As Graph", "", "", true, false, true, "", Slot::None},
    {"actionAuto_Create_Dual_ERdata", "Auto Create Dual ERdata When Dual Vis is Visible", "", "", true, true, true, "", Slot::None},
    {"actionSave_Both_Visualization", "Save Both Visualization...", "", "noun_save_image_98043.png", false, false, true, "", Slot::Plain},
    {"actionSave_Optimization_Configuration", "Save Optimization Configuration...", "Shift+C", "", false, false, true, "", Slot::None},
    {"actionLoad_Optimization_Configuration", "Load Optimization Configuration...", "", "", false, false, true, "", Slot::None},
    {"actionMoveSelectTo", "MoveSelectTo", "", "noun_Arrow_2841223.png", false, false, true, "", Slot::None},
    {"actionCreate_Bipartite_Graph", "Create Bipartite Graph", "", "", false, false, true, "", Slot::None},
    {"actionDesign_Bipartite_Parallel_Coordinate_Layout", "Design Bipartite Parallel Coordinate Layout", "", "", false, false, true, "", Slot::None},
    {"actionAuto_Create_Bipartite_Graph", "Auto Create Bipartite Graph When Bipartite Vis is Visible", "", "", true, false, true, "", Slot::None},
    {"actionShow_Entity_Adjacency_Matrix", "Show Entity Adjacency Matrix...", "", "", false, false, true, "", Slot::None},
    {"actionShow_Entity_Dist_Matrix", "Show Entity Dist Matrix...", "", "", false, false, true, "", Slot::None},
    {"actionOpen_CSV_File", "Open CSV File...", "", "noun_1509580_cc.png", false, false, true, "", Slot::Plain},
    {"actionBatch_Process", "Batch Process...", "", "", false, false, true, "Conduct optimization based on the current setting for multiple er files.", Slot::None},
    {"actionHide_Monogons", "Hide Monogons", "", "", true, false, true, "", Slot::None},
    {"actionBatch_Optimization", "Batch Optimization...", "", "", false, false, false, "Load er and optconfs to conduct batch optimizations.", Slot::None},
    {"actionUse_Scale_AD", "Use Scale AD", "", "", true, false, true, "", Slot::None},
    {"actionOptimization_Script_Job", "Batch Optimizations From CSV...", "", "", false, false, true, "Batch Optimizations From CSV which declear the er and its optconf file", Slot::None},
    {"actionCreate_Opt_Configurations", "Create Opt Configurations from CSV...", "", "", false, false, false, "", Slot::None},
    {"actionCollapseVertices", "CollapseVertices", "", "noun_collapse_2167420.png", false, false, true, "Collapse two vertices into one", Slot::None},
    {"actionDraw_Polygon_Fills", "Draw Polygon Fills", "", "", true, true, true, "", Slot::None},
    {"actionConvert_to_Linear", "Convert to Linear", "", "", false, false, true, "", Slot::Plain},
    {"actionAutomatic_Save_Animation", "Automatic Save Animation", "", "", true, false, true, "", Slot::None},
    {"actionPlot_Optimization_Energy", "Plot Optimization Energy", "", "", true, false, true, "", Slot::None},
    {"actionSave_Historic_Layouts", "Save Historic Layouts", "", "", true, false, true, "", Slot::None},
    {"actionSave_All_Color_Schemes_Results", "Save All Color Schemes Results", "", "", false, false, true, "", Slot::Plain},
    {"actionRemove_PolygonsOfCard", "Remove Re. By Card", "", "", false, false, true, "", Slot::Plain},
    {"actionRuler", "Ruler", "", "ruler.png", true, false, true, "Measure distance between two points", Slot::None},
    {"actionShow_Console_on_Screen", "Show Console on Screen", "", "", false, false, true, "", Slot::Plain},
    {"actionShow_Polygon_Graph", "Show Polygon Graph", "", "", true, false, true, "", Slot::None},
    {"actionStop_HLBFGS_Until_Cannot_Optimized_Further", "Stop HLBFGS Until Cannot Optimized Further", "", "", true, false, true, "", Slot::None},
    {"actionAuto_Show_HLBFGS_Info_on_Screen", "Auto Show HLBFGS Opt Info on Screen", "", "", true, false, true, "", Slot::None},
    {"actionBringReToFront", "BringReToFront", "", "noun_Bring to Front_1606147.png", false, false, true, "<html><head/><body><p>Change the order of the selected relationship so that it would be rendered later.</p></body></html>", Slot::Plain},
    {"actionBringReToBack", "BringReToBack", "", "noun_Bring to back.png", false, false, true, "<html><head/><body><p>Change the order of the selected relationship so that it would be rendered first.</p></body></html>", Slot::Plain},
    {"actionShow_Ruler_Ends_Locations", "Show Ruler Ends Locations", "", "", true, false, true, "", Slot::None},
    {"actionShow_Polygon_Linear_Graph", "Show Polygon Skeleton", "", "", true, false, true, "", Slot::None},
    {"actionConvert_to_2_Linear", "Convert to 2-Linear", "", "", false, false, true, "If two polygons sharing more than 2 verts, then they will be merged", Slot::Plain},
    {"actionmeasure_angle", "measure angle", "", "noun_Angle_1934987.png", true, false, true, "Click three verts to measure angle", Slot::None},
    {"actionSet_Polygon_Boundary_Width", "Set Polygon Boundary Width...", "", "", false, false, true, "", Slot::Plain},
    {"actionSet_Nodes_Boundary_Width", "Set Nodes Boundary Width...", "", "", false, false, true, "", Slot::Plain},
    {"actionAjust_Node_Size_While_Loading", "Load Data With Ajust Node Size", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Polygon_Directed_Graph", "Draw Polygon Directed Graph", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Nodes_as_Shpere", "Draw Nodes as Shpere", "", "", true, false, true, "", Slot::None},
    {"actionShow_Lights_Locations", "Show Lights Locations", "", "", true, false, true, "", Slot::None},
    {"actionLights_Settings", "Lights Settings...", "", "", false, false, true, "", Slot::Plain},
    {"actionApply_Hue_Variation_for_Intersecting_Polygons", "Apply Hue Variation for Intersecting Polygons", "", "", true, false, true, "", Slot::None},
    {"actionReload_Shaders", "Reload Shaders", "", "", false, false, true, "", Slot::Plain},
    {"actionDraw_EdgeCylinderShader", "Draw Edges as Cylinder (Shader)", "", "", true, false, true, "", Slot::None},
    {"actionDraw_NodeSphereShader", "Draw Nodes as Spheres (Shader)", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Edges_As_Lines", "Draw Edges As Lines", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Nodes_As_Disks", "Draw Nodes As Disks", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Edge_Cylinders_Without_Crossing", "Draw Edge Cylinders Without Crossing", "", "", true, false, true, "", Slot::None},
    {"actionDraw_Polygon_With_Plane_Shading", "Draw Polygon With Shading", "", "", true, false, true, "", Slot::None},
    {"actionCloseAllDockableWidgets", "Close All Dockable Widgets", "", "", false, false, true, "Close all dockable widgets", Slot::Plain},
    {"actionAnimate_Plot_Optimization_Energy", "Animate Plot Optimization Energy", "", "", true, false, true, "", Slot::None},
    {"actionSave_High_Res_Image", "Save Visualization (HQ)...", "Ctrl+H", "", false, false, true, "", Slot::Plain},
    {"actionBatch_Optimize_ERs_From_CSV", "Batch Optimize ERs From CSV...", "", "", false, false, true, "", Slot::None},
    {"actionSave_to_tulip_2_2", "Save to tulip 2.2...", "", "", false, false, true, "", Slot::None},
    {"actionSave_to_Moltrane", "Save to Moltrane...", "", "", false, false, true, "", Slot::None},
    {"actionCreate_Cliques_from_Relationships", "Create Cliques", "", "", false, false, true, "Create graph from N-ary data by converting relationships into cliques.", Slot::Plain},
    {"actionSave_to_graphML", "Save to graphML...", "", "", false, false, true, "", Slot::None},
    {"actionChange_Entity_Boundary_Color", "Change Entity Boundary Color...", "", "", false, false, true, "", Slot::Plain},
    {"action_optimize_layout", "optimize", "", "video-play-64.png", false, false, true, "<html><head/><body><p>Optimize the focused view.</p></body></html>", Slot::Plain},
    {"actionstopOptimization", "stopOptimization", "", "stop-flat.png", false, false, true, "<html><head/><body><p>Stop the optimization.</p></body></html>", Slot::Plain},
    {"actionUse_Low_Sepecular_Lighting", "Use Low Sepeculal Lighting", "", "", false, false, true, "", Slot::Plain},
    {"actionUse_High_Specular_Lighting", "Use High Specular Lighting", "", "", false, false, true, "", Slot::Plain},
    {"actionConstruct_Power_Graph", "Construct kth-Power Graph...", "", "", false, false, true, "", Slot::Plain},
    {"actionCreate_Relationships_From_KCliques", "Create Re. From K-cliques...", "", "", false, false, true, "", Slot::Plain},
    {"actionCreate_Relationships_From_KClans", "Create Re. From K-clans...", "", "", false, false, true, "", Slot::Plain},
    {"actionDraw_Monogons_from_Opposite_Polygons", "Draw Monogons to Opposite Polygons", "", "", true, false, true, "", Slot::None},
    {"actionConver_to_Simple", "Conver to Simple", "", "", false, false, true, "", Slot::Plain},
    {"actionRemove_Non_repeated_Relationships", "Remove Non-repeated Relationships", "", "", false, false, true, "", Slot::Plain},
    {"actionDraw_Layout_Bounding_Box", "Draw Layout Bounding Box", "", "", true, false, true, "", Slot::None},
    {"actionClear_Debug_Points", "Clear Debug Points", "", "", false, false, true, "", Slot::None},
    {"actionSave_to_Json", "Save to Json...", "", "", false, false, true, "", Slot::None},
    {"actionOnly_Do_Individual_Optimization", "Only Do Individual Optimization", "", "", true, false, true, "", Slot::Bool},
    {"actionOptimzie_With_Fixed_Verts", "Optimzie With Fixed Verts", "", "", true, false, true, "", Slot::Bool},
    {"actionDeleteRelationships", "Delete Relationship", "", "noun_870267_cc.png", false, false, true, "Delete Selected Relationships", Slot::Plain},
};

// Converts to std::string so gtest can compare against the C strings of the tables and print
// readable values when they differ.
std::string str(const QString& s)
{
    return s.toStdString();
}

// A window with the form built on it, as the main window builds it.
struct Form
{
    // Builds the bare form on a plain QMainWindow, with none of the real window's slots, so the
    // layout can be checked on its own.
    Form()
    {
        // Runs before setupUi because the form builds its icons from ":/icons/..." resource paths,
        // and the first test checks that those paths exist.
        initUiResources();
        ui.setupUi(&window);
    }
    // Declared before ui. setupUi parents every action, menu and dock to this window, and the
    // window deletes them when it goes. ui holds only raw pointers into it, and members are
    // destroyed in reverse order, so the pointers go first.
    QMainWindow window;
    // Generated holder of pointers to every object setupUi creates. Tests reach widgets through it
    // by their form names.
    Ui::MainWindow ui;
};

// "-" stands for a separator.
std::vector<std::string> entries(const QList<QAction*>& actions)
{
    // Gives one entry per action, in the order the widget lists them, so the order of a menu or
    // the tool bar is checked along with its content.
    std::vector<std::string> out;
    for (QAction* a : actions)
        out.push_back(a->isSeparator() ? "-" : str(a->objectName()));
    return out;
}

} // namespace

// The first 244 direct child actions of the window must match kActions row by row and in order.
// Any reordering in the form fails here, even when the set of actions stays the same.
TEST(MainWindowForm, EveryActionHasItsTextShortcutIconAndStates)
{
    Form form;
    // FindDirectChildrenOnly keeps out actions owned by children, such as the menus' own actions
    // or the docks' toggle actions, which are not in the table. findChildren returns children in
    // creation order, which follows the form's declaration order.
    QList<QAction*> actions = form.window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    // Both counts are asserted before the loop indexes up to 244, so a missing or extra action, or
    // table row, stops the test instead of reading past an end.
    ASSERT_EQ(actions.size(), 244);
    ASSERT_EQ(std::size(kActions), 244u);
    for (int i = 0; i < 244; ++i) {
        const ActionRow& row = kActions[i];
        QAction* a = actions[i];
        // Puts the row's name on every failure inside this iteration. Without it, a mismatch would
        // only say which field differed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(str(a->objectName()), row.name);
        EXPECT_EQ(str(a->text()), row.text);
        EXPECT_EQ(str(a->shortcut().toString()), row.shortcut);
        EXPECT_EQ(a->isCheckable(), row.checkable);
        EXPECT_EQ(a->isChecked(), row.checked);
        EXPECT_EQ(a->isEnabled(), row.enabled);
        // Each action is owned by the window itself and not by a menu or the tool bar. Those only
        // list it.
        EXPECT_EQ(a->parent(), &form.window);
        // For example, "actionOpen_Kova_Data" has the tip "Open Kova Data" and is compared, while
        // "actionGenerateData" has an empty tip and is skipped.
        if (*row.toolTip) {
            EXPECT_EQ(str(a->toolTip()), row.toolTip);
        }
        // An icon must be present exactly when the row names one. For example,
        // "actionFontSettings" has "" and must have a null icon, while "actionManual" must have a
        // non-null one.
        EXPECT_EQ(a->icon().isNull(), !*row.icon);
        // Plain concatenation, so names containing spaces still form a valid resource path.
        if (*row.icon) {
            // The picture itself is there, not only its name.
            QString path = QString(":/icons/icons/") + row.icon;
            // The existence check catches a missing resource entry. The 24x24 pixmap check below
            // also catches a file that exists but does not decode, because a failed load gives a
            // null pixmap.
            EXPECT_TRUE(QFile::exists(path)) << row.icon;
            EXPECT_FALSE(QIcon(path).pixmap(24, 24).isNull()) << row.icon;
        }
    }
    // Status tip of the optimise action is plain text without the final period, unlike its HTML
    // tool tip, so both forms are pinned.
    EXPECT_EQ(str(form.ui.action_optimize_layout->statusTip()), "Optimize the focused view");
    // The form also sets the window icon, and it must render at 32x32.
    EXPECT_FALSE(form.window.windowIcon().pixmap(32, 32).isNull());
}

// Searches recursively, so actions owned by menus or docks are counted too. Comparing the whole
// set means every other action must be enabled. Any disabled action outside the four fails the
// test, and so does any of the four becoming enabled.
TEST(MainWindowForm, FourActionsStartDisabled)
{
    Form form;
    std::set<std::string> disabled;
    for (QAction* a : form.window.findChildren<QAction*>())
        if (!a->isEnabled())
            disabled.insert(str(a->objectName()));
    EXPECT_EQ(disabled, (std::set<std::string>{"actionCreate_Cluster_Script", "actionOptArithReorderEachPolygon",
                                               "actionBatch_Optimization", "actionCreate_Opt_Configurations"}));
}

TEST(MainWindowForm, MenusAndToolBarHoldTheirEntriesInOrder)
{
    Form form;
    const Ui::MainWindow& ui = form.ui;
    std::vector<std::string> titles;
    // The menu bar lists one action per top-level menu, in bar order. Its text is the menu title
    // seen by the user.
    for (QAction* m : ui.menuBar->actions())
        titles.push_back(str(m->text()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Files", "Edits", "Settings", "Windows"}));
    // Only the File menu is required to show tool tips on its entries.
    EXPECT_TRUE(ui.menuFile->toolTipsVisible());

    // A widget holding actions and the exact list it must hold, with "-" for separators. A holder
    // that gains or loses an entry fails.
    struct Case
    {
        QWidget* holder;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {ui.menuFile,
         {"actionOpen_Kova_Data", "actionSave_Kova_Data", "-", "actionOpen_CSV_File", "-",
          "actionSave_Visualization", "actionLoad_Kova_Locations", "actionSave_High_Res_Image", "-",
          "actionSave_ViewPoint", "actionLoad_ViewPoint", "-", "actionSave_Console", "actionClear_Console"}},
        {ui.menuData_Process,
         {"actionCreate_Dual_VisWidget", "-", "actionConver_to_Simple", "actionConvert_to_Linear", "-",
          "actionRemoveBinaryRelationshipsOfKova", "actionRemoveUnvisibleElements", "actionRemove_PolygonsOfCard",
          "actionRemove_Dangling_Entities", "actionRemove_Dangling_Relationships", "-",
          "actionCreate_Relationships_From_Cliques", "actionCreate_Relationships_From_KCliques",
          "actionCreate_Relationships_From_KClans", "actionCreate_Cliques_from_Relationships", "-",
          "actionClear_all_data"}},
        {ui.menuOption,
         {"actionFontSettings", "actionLights_Settings", "actionSet_Polygon_Boundary_Width",
          "actionSet_Nodes_Boundary_Width", "actionAssign_Relationships_Color", "actionAssign_Entities_Color", "-",
          "actionAnimate_Optimization", "actionAuto_Adjust_Viewpoint", "-", "actionOnly_Do_Individual_Optimization",
          "actionOptimzie_With_Fixed_Verts"}},
        {ui.menuWindows, {"actionManual", "-"}},
        {ui.toolBar,
         {"actionSelectEntity", "actionSelectRelationship", "actionSelectEntities", "actionMoveSelect",
          "actionaddEntity", "-", "actionaddRandomEntities", "actionaddRelationship", "actionDeleteSelectedElements",
          "actionEditElement", "actionMergeElements", "actionDivideRelationship",
          "actionRemoveElementsFromRelationship", "actionSwap", "-", "actionBringReToFront", "actionBringReToBack",
          "-", "action_optimize_layout", "actionstopOptimization", "-", "actionManual"}},
    };
    // The holder's object name goes into the failure message, because the entry lists alone do not
    // say which menu differed.
    for (const Case& c : cases)
        EXPECT_EQ(entries(c.holder->actions()), c.entries) << str(c.holder->objectName());
    // Tool bar title and placement as the form sets them. toolBarArea works here without showing
    // the window.
    EXPECT_EQ(str(ui.toolBar->windowTitle()), "toolBar");
    EXPECT_EQ(form.window.toolBarArea(ui.toolBar), Qt::TopToolBarArea);
}

// Checks the window's own settings, the central widget and the five docks, using the bare form
// without the real window's code.
TEST(MainWindowForm, WindowAndDocks)
{
    Form form;
    const Ui::MainWindow& ui = form.ui;
    QMainWindow& w = form.window;
    EXPECT_EQ(str(w.objectName()), "MainWindow");
    EXPECT_EQ(str(w.windowTitle()), "Kova Visualization");
    // Application modal is a form setting and is only read back here, without showing the window.
    EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
    // Size given by the form. On a window that has never been shown it stays as set.
    EXPECT_EQ(w.size(), QSize(930, 1035));
    EXPECT_TRUE(w.isAnimated());
    EXPECT_EQ(w.centralWidget(), ui.centralWidget);
    EXPECT_EQ(ui.centralWidget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(ui.horizontalLayout->spacing(), 6);
    // The layout margins are checked as four equal values, so changing any one side fails.
    EXPECT_EQ(ui.horizontalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
    EXPECT_EQ(w.statusBar(), ui.statusBar);

    // Expected state of one dock: its title, the side it starts on, its content widget and its
    // size limits.
    struct Dock
    {
        QDockWidget* dock;
        const char* title;
        Qt::DockWidgetArea area;
        QWidget* content;
        QSize minimum;
        QSize maximum;
    };
    // A maximum the form sets on three docks, distinct from Qt's default maximum. The two left
    // docks carry it in both directions, while Control has it only in height.
    const QSize unlimited(524287, 524287);
    // Qt's default maximum, which means no maximum was set. The two vis docks keep it.
    const QSize qtMax(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const Dock docks[] = {
        {ui.dockWidget_Information, "Selection", Qt::LeftDockWidgetArea, ui.dockWidgetContents_Information,
         {100, 38}, unlimited},
        {ui.dockWidget_Console, "Console", Qt::LeftDockWidgetArea, ui.dockWidgetContents_Console, {100, 80},
         unlimited},
        {ui.dockWidget_DualVis, "Dual Vis", Qt::RightDockWidgetArea, ui.dualWdgt, {650, 278}, qtMax},
        {ui.dockWidget_Control, "Control", Qt::RightDockWidgetArea, ui.dockWidgetContents_Edit, {255, 38},
         {270, 524287}},
        {ui.dockWidget_PrimeVis, "Primal Vis", Qt::RightDockWidgetArea, ui.visWdgt, {256, 278}, qtMax},
    };
    // Recursive search in creation order. Its count is asserted before the loop indexes five
    // entries.
    QList<QDockWidget*> found = w.findChildren<QDockWidget*>();
    ASSERT_EQ(found.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Dock& d = docks[i];
        SCOPED_TRACE(d.title);
        // The docks table must follow the order in which the form creates the docks, not their
        // screen position.
        EXPECT_EQ(found[i], d.dock); // creation order
        EXPECT_EQ(str(d.dock->windowTitle()), d.title);
        EXPECT_EQ(w.dockWidgetArea(d.dock), d.area);
        // Each dock's widget() must be the exact content object named in the form.
        EXPECT_EQ(d.dock->widget(), d.content);
        EXPECT_EQ(d.dock->minimumSize(), d.minimum);
        EXPECT_EQ(d.dock->maximumSize(), d.maximum);
        // The docks refuse drops, while the two views inside them accept drops, as checked below.
        EXPECT_FALSE(d.dock->acceptDrops());
    }
    // The two left contents are the application's own widget classes. qobject_cast returns null
    // unless the object really is one, so a plain QWidget in their place fails.
    EXPECT_NE(qobject_cast<DockSelectElement*>(ui.dockWidgetContents_Information), nullptr);
    EXPECT_NE(qobject_cast<DockTextEdit*>(ui.dockWidgetContents_Console), nullptr);
    struct View
    {
        QWidget* view;
        QSize minimum;
    };
    // The views' own minimum heights are lower than those of the docks that hold them. Both views
    // take focus only on click and grow horizontally.
    for (View v : {View{ui.visWdgt, {256, 256}}, View{ui.dualWdgt, {650, 256}}}) {
        EXPECT_EQ(v.view->minimumSize(), v.minimum);
        EXPECT_EQ(v.view->focusPolicy(), Qt::ClickFocus);
        EXPECT_TRUE(v.view->acceptDrops());
        EXPECT_EQ(v.view->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        EXPECT_EQ(v.view->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    }
}

namespace {

// The form on a window with two of its commands, so that shortcuts run nothing real.
class TwoCommandWindow : public QMainWindow
{
    Q_OBJECT
public:
    // setupUi on a QMainWindow subclass connects slots named on_<object>_<signal> by name. The two
    // slots below therefore get wired with no explicit connect, while every other action stays
    // unwired.
    TwoCommandWindow()
    {
        initUiResources();
        ui.setupUi(this);
    }
    // Lives in the window, unlike Form, so the auto-connection finds this class's slots.
    Ui::MainWindow ui;
    // Number of times Save Kova Data has been triggered.
    int saves = 0;
    // The checked argument of each trigger of Select Entity, in order.
    std::vector<bool> selectStates;

public slots:
    // Counts only. It does not open any file dialog, so the shortcut test can press Ctrl+S safely.
    void on_actionSave_Kova_Data_triggered() { ++saves; }
    // Select Entity is checkable, so its triggered signal carries the new checked state.
    void on_actionSelectEntity_triggered(bool checked) { selectStates.push_back(checked); }
};

// Whether a signal of the sender reaches the window (checked by cutting the link).
bool reachesWindow(QObject* sender, QObject* window)
{
    // Removes every connection from sender to window, from any signal to any slot. Qt returns true
    // when at least one was removed. This destroys the links, so each sender can be tested only
    // once, and the window is no longer wired afterwards.
    return QObject::disconnect(sender, nullptr, window, nullptr);
}

// A function-local static, so the message handler can reach it without capturing anything.
// qInstallMessageHandler needs a plain function pointer, which only a captureless lambda converts
// to.
std::vector<std::string>& qtMessages()
{
    // Outlives each test, hence the clear before each use.
    static std::vector<std::string> messages;
    return messages;
}

} // namespace

// Builds the real MainWindow, fails on any Qt message logged while it is built, then checks which
// actions and controls are connected to it. The checks cut those connections as they go.
TEST(MainWindowWiring, EveryCommandIsConnectedAndNothingIsGreyedOrWarned)
{
    std::unique_ptr<MainWindow> window;
    {
        // The list is static and may still hold messages from an earlier run.
        qtMessages().clear();
        // The handler collects only message text. It stays installed just while the window is
        // built, and the previous handler comes back right after, so later messages are not
        // captured.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                qtMessages().push_back(str(text));
            });
        // Constructed inside the capture scope, so messages from its setup, such as slot-by-name
        // connections, are caught.
        window = std::make_unique<MainWindow>();
        qInstallMessageHandler(previous);
    }
    // A slot named after a widget the form lacks, or a failed connection, would be named here.
    EXPECT_EQ(qtMessages(), std::vector<std::string>{});
    MainWindow& w = *window;

    // The real window's construction must leave the same four actions disabled as the bare form.
    // It must not enable any of them or disable any other.
    std::set<std::string> disabled;
    for (QAction* a : w.findChildren<QAction*>())
        if (!a->isEnabled())
            disabled.insert(str(a->objectName()));
    EXPECT_EQ(disabled, (std::set<std::string>{"actionCreate_Cluster_Script", "actionOptArithReorderEachPolygon",
                                               "actionBatch_Optimization", "actionCreate_Opt_Configurations"}));

    // Each table row must exist in the real window and be linked to it exactly as its slot field
    // says.
    for (const ActionRow& row : kActions) {
        QAction* a = w.findChild<QAction*>(row.name);
        // An assertion, so a missing action stops the test instead of passing a null sender to
        // disconnect.
        ASSERT_NE(a, nullptr) << row.name;
        // A row with slot None must have no link to the window, with one exception. Create Dual
        // Vis has None in the table yet must still reach the window.
        const bool command = row.slot != Slot::None || std::string(row.name) == "actionCreate_Dual_VisWidget";
        // Each action is checked once, and the check cuts its links.
        EXPECT_EQ(reachesWindow(a, &w), command) << row.name;
    }

    // Counts the widgets inside the control panel that have at least one link to the window. A
    // control with several links still counts once.
    int panelControls = 0;
    for (QWidget* control : w.dockControl->findChildren<QWidget*>())
        panelControls += reachesWindow(control, &w) ? 1 : 0;
    // The total is pinned, so adding or losing a wired control changes it and fails the test.
    EXPECT_EQ(panelControls, 65);

    // Reaches the selection dock's own generated form through its ui pointer, to get at the
    // buttons inside it.
    Ui::DockSelectElement* info = w.ui->dockWidgetContents_Information->ui;
    // Each of the three buttons must be linked straight to the main window.
    for (QObject* button : {info->pushButton_SelectEntities, info->pushButton_SelectRelationships,
                            info->pushButton_HighlightSelectedElements})
        EXPECT_TRUE(reachesWindow(button, &w)) << str(button->objectName());
}

// A shortcut fires only for actions that are placed in a menu or the tool bar. The same keys on
// actions that only belong to the window do nothing.
TEST(CommandActions, OnlyShortcutsOfPlacedActionsWork)
{
    TwoCommandWindow window;
    window.show();
    // Window shortcuts fire only while their window is active, so the test asserts that it became
    // active before pressing any keys.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(kova::test::waitActive(&window));

    // One spy per action, keyed by object name. The map keeps the keys sorted, so fired() lists
    // names in sorted order. Actions with the same name, such as unnamed ones, share one key, and
    // only the last of them is watched.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    for (QAction* a : window.findChildren<QAction*>())
        spies[str(a->objectName())] = std::make_unique<QSignalSpy>(a, &QAction::triggered);
    // Returns the names of the actions triggered since the last call and clears their spies, so
    // each case sees only its own key press.
    auto fired = [&] {
        std::vector<std::string> names;
        for (auto& [name, spy] : spies)
            if (spy->count()) {
                names.push_back(name);
                spy->clear();
            }
        return names;
    };

    struct Case
    {
        QKeySequence keys;
        std::vector<std::string> fires;
    };
    // Ctrl+S and Ctrl+E belong to actions placed in the File menu and on the tool bar. Each of the
    // other four keys belongs to one action that appears in no menu or tool bar list above.
    const Case cases[] = {
        {QKeySequence("Ctrl+S"), {"actionSave_Kova_Data"}},
        {QKeySequence("Ctrl+E"), {"actionSelectEntity"}},
        // Their actions are placed nowhere.
        {QKeySequence("Ctrl+Shift+O"), {}},
        {QKeySequence("Ctrl+Shift+N"), {}},
        {QKeySequence("Ctrl+Shift+V"), {}},
        {QKeySequence("Shift+C"), {}},
    };
    for (const Case& c : cases) {
        // Sends the keys to the window itself. The shortcut system then picks the action that
        // matches.
        QTest::keySequence(&window, c.keys);
        // The key text goes into the failure message, because the case index alone would not say
        // which key failed.
        EXPECT_EQ(fired(), c.fires) << str(c.keys.toString());
    }
    // Ctrl+S was pressed once, and the auto-connected slot ran exactly once. This shows the spy's
    // trigger reached the window's slot without being doubled.
    EXPECT_EQ(window.saves, 1);
}

#include "test_main_window_form.moc"
