#pragma once
// The settings record of the main window and the program's option globals. The core reads
// them before any window exists: mainSettings() is the program-wide record, which the main
// window replaces with its own when it is built.

enum ExpectedLengthMode
{
    UNIFORM_L_WITH_CUTOFF_MAXAREA = 0,
    UNIFORM_L_WITH_CUTOFF_MAXCCR = 1,
    UNIFORM_CCR = 2,
    SCALE_BY_CARD = 3,
    SCALE_BY_DEGREE = 4
};

enum PSType
{
    PS_Expect_Divison = 0,
    PS_Expect_Exponential_Global = 1,
    PS_Expect_Exponential_SqOfDiff = 2,
    PS_Expect_Exponential_DiffOfSq = 3,
    PS_Expect_DiffOfSq = 4,
    PS_Expect_SqOfDiff = 5,
    PS_Spring = 6,
    PS_Spring_Skeleton = 7
};

enum TOType
{
    UseContinuousTO = 0,
    UseDiscreteTO = 1,
    UseARSubTO = 2,
    UseConTO_ARSubTO = 3,
    UseDiscreteTO_ARSubTO = 4,
    UseDisTO_ConTO = 5
};

enum SwapEnergyType
{
    ReorderWithTotalEnergy = 0,
    ReorderWithOnlyTO = 1,
    ReorderWithOnlyGeometry = 2
};

struct MainWindowSettings
{
    bool visualizeBinaryRelationshipsWithDigon = true;
    bool drawPolygonBoundaries = true;
    bool drawPolygonFills = true;
    bool reorderPolygonByGeometryCenter = true;
    bool reorderPolygonByRandomVertexInConvexHull = false;
    bool separateMultipleDigons = true;
    bool drawPolygonCenter = false;
    bool showPolygonGraph = false;
    bool showPolygonLinearGraph = false;
    bool drawPolygonObserver = false;
    bool drawPolygonConvexHull = false;
    bool showCoordinates = false;
    bool drawSelectedPolygonWithRed = true;
    bool drawSelectedPolygonWithRedBoundary = true;
    bool restartScreenshotIds = true;
    bool adjustNodeSizeWhileLoading = false;
    bool automaticSaveAnimation = false;
    bool automaticSaveER = false;
    bool loadDataWithCenterIt = true;
    bool drawCylinders = true;
    bool drawEdgeCylinderShader = false;
    bool drawNodesAsSphere = true;
    bool drawNodeSphereShader = false;
    bool drawEdgeCylindersWithoutCrossing = true;
    bool drawPolygonWithPlaneShading = true;
    double nodeSizeRatio = 0.09;
    double colorVariationScale = 0.05;
    bool separateOverlappingWithEndPointsIntersection = true;
    bool gradientTransparent3DPolygons = false;
    bool swapLayersToMinimizeLengthOfSticks = false;
    bool showBoundingCircle = false;
    bool showPrincipleDirections = false;
    bool showEachVertexPrincipleDirections = false;
    bool showPolygonsBoundingBox = false;
    bool drawPolygonDirectedGraph = false;
    bool showDebugPoints = false;
    bool stopAutoRotation = false;
    bool showRulerEndsLocations = false;
    bool autoShowHLBFGSInfoOnScreen = false;
    bool updateExpectedLengthWhenFixVerts = false;
    bool stopRequested = false;
    bool useLPower8 = false;
    bool useLPower4 = false;
    bool useLPower2 = true;
    bool useLengthDiff = true;
    bool uniformEnergyEvaluation = true;
    double circleRadiusRatio = 5.0;
    double ftol = 1e-10;
    double fmdiff = 1e-4;
    bool autoAdjustViewpoint = false;
    bool skipDigons = false;
    bool useAttractionPS = true;
    bool stopHLBFGSUntilCannotOptimizedFurther = false;
    double lineSearchFtol = 1e-8;
    double lineSearchXtol = 1e-16;
    double lineSearchGtol = 0.9;
    double lineSearchStepMin = 1e-20;
    double lineSearchStepMax = 1e20;
    int lineSearchIterMax = 20;
    int hlbfgsUpdateNum = 7;
    int optimizeIterationMax = 50000;
    int maxAreaCard = 12;
    double minGradientNorm = 1e-6;
    double minRelativeGradientNorm = 1e-4;
    double ocBufferScale = 0.1;
    double nsBufferScale = 2.0;
    double energyDivisionThreshold = 1e-16;
    double expectedLength = 1.0;
    double springP = 1.0;
    double springC = 0.2;
    int expectedLengthMode = UNIFORM_L_WITH_CUTOFF_MAXAREA;
    double digonWeight = 1.0;
    double digonLengthScale = 1.0;
    double maxLRatio = 3.0;
    double minLRatio = 1.0;
    double psExpectGamma = 30.0;
    double psExpectExpK = 0.1;
    double wAR = 0.3;
    double wAD = 0.16;
    double wPS = 0.36;
    double wTO = 0.18;
    double wDD = 1.0;
    bool animatePlotOptimizationEnergy = false;
    bool showEntityPath = false;
    int pathSourceEntity = 0;
    int pathTargetEntity = 1;
    bool showRelationPath = false;
    int pathSourceRelationship = 0;
    int pathTargetRelationship = 1;
    bool showDescentDirections = false;
    bool showSearchDirections = false;
    bool saveEvaluatedLayouts = false;
    int primarySortAttribute = 2;
    int secondarySortAttribute = 1;

    // Every field back to its default.
    void resetToDefaults() { *this = MainWindowSettings(); }
};

// The record the whole program reads. Before a main window installs its own this is a
// built-in record holding the defaults.
MainWindowSettings& mainSettings();
// Installs a record (not owned); null restores the built-in one.
void installMainSettings(MainWindowSettings* settings);

// Option globals with their initial values at program start: (type, name, initial value).
#define KOVA_OPTION_GLOBALS(X) \
    X(bool, g_animateOptimization, true) \
    X(bool, g_autoFocusedVisSwitch, true) \
    X(bool, g_autoCreateDualERdata, true) \
    X(bool, g_autoCreateBipartiteGraph, true) \
    X(bool, g_optimizeWithReordering, true) \
    X(bool, g_drawMonogonsFromOppositePolygons, true) \
    X(bool, g_showUnoptimizableElements, true) \
    X(double, g_layerHeight, 0.5) \
    X(double, g_polygonTransAlpha, 0.3) \
    X(double, g_maxScaffoldCurve, 0.1) \
    X(double, g_lensAngle, 15.0) \
    X(double, g_multipleDigonAngleOffset, 20.0) \
    X(double, g_monogonSegments, 50.0) \
    X(double, g_monogonSize, 0.05) \
    X(double, g_monogonLength, 0.27) \
    X(double, g_vertexSize, 0.05) \
    X(double, g_gradientArrowLength, 0.5) \
    X(double, g_gradientArrowScale, 1.0) \
    X(bool, g_toInLineSearch, true) \
    X(bool, g_toInGradient, true) \
    X(bool, g_brentToInLineSearch, true) \
    X(bool, g_autoFixedVertsForInitialLayouts, true) \
    X(bool, g_treatMonogonAsLineSegment, true) \
    X(bool, g_optimizeWithFixedVerts, true) \
    X(int, g_toType, UseConTO_ARSubTO) \
    X(int, g_psType, PS_Expect_SqOfDiff) \
    X(bool, g_debugShowEnergyTerms, false) \
    X(bool, g_debugVerbose, false) \
    X(bool, g_debugRecordEnergyHistory, false) \
    X(bool, g_debugRecordLayouts, false) \
    X(bool, g_autoSelectElementsInOtherVis, false) \
    X(bool, g_syncWithAlpha, false) \
    X(bool, g_drawLayoutBoundingBox, false) \
    X(bool, g_useNewFunctionFInPS, false) \
    X(bool, g_onlyDoIndividualOptimization, false) \
    X(int, g_swapEnergyType, ReorderWithTotalEnergy)

#define KOVA_DECLARE_OPTION(type, name, initial) extern type name;
KOVA_OPTION_GLOBALS(KOVA_DECLARE_OPTION)
#undef KOVA_DECLARE_OPTION


// Limits on what one input may make the program build (elements/LinkBudget.h,
// elements/TextFile.h); they change nothing that is drawn. Neighbour and adjacency links: what
// this machine can hold, by linkLimitFor, taken once at start. Lines: the longest line a text
// reader accepts, in bytes.
extern const long long kDefaultLinkLimit;
constexpr long long kDefaultLineLengthLimit = 16LL << 20;
extern long long g_linkLimit;
extern long long g_lineLengthLimit;

// Puts every option global and both limits back to their initial values (tests, and a fresh
// start).
void resetOptionGlobals();
