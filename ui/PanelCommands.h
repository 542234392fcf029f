/*
 * Wires each control of the dock panel to a member of a concrete host type through a constructor
 * template. The template first runs the ordinary DockControl constructor with the host seen as a
 * ControlPanelHost. It then connects buttons, check boxes, radio buttons and spin boxes to host
 * members by member pointer, so every pairing is checked when the template is instantiated for
 * that Host.
 */
#pragma once
// The control panel's connections to its host's commands, one row per control. Included
// where a panel is built.

#include "ui/DockControl.h"
#include "ui_dockcontrol.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Host must convert to ControlPanelHost* for the delegation and must provide every member named
// below with arguments its signal can supply; a slot may take fewer arguments than the signal
// sends.
template <class Host>
DockControl::DockControl(OGLWidget* primeVis, OGLWidget* dualVis, Host* host)
    : DockControl(primeVis, dualVis, static_cast<ControlPanelHost*>(host))
{
    // Each alias is a pointer to a signal, shared by all rows of its kind below.
    const auto clicked = &QPushButton::clicked;
    const auto checked = &QCheckBox::clicked; // a user's click, not a change made in code
    // toggled fires both when a radio button becomes checked and when it becomes unchecked, and
    // for changes made in code too, so the slot receives the new state either way.
    const auto toggled = &QRadioButton::toggled;
    // QOverload picks the int and double signatures of valueChanged, which keeps the member
    // pointer unambiguous where Qt declares more than one.
    const auto intValue = QOverload<int>::of(&QSpinBox::valueChanged);
    const auto doubleValue = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    // Passing host as the receiver ties each connection to the host's lifetime: once the host is
    // destroyed its members are no longer called.
    connect(ui->pushButton_GridLayout, clicked, host, &Host::on_pushButton_GridLayout_clicked);
    connect(ui->pushButton_FDMaxent_FixVerts, clicked, host, &Host::on_pushButton_FDMaxent_FixVerts_clicked);
    connect(ui->pushButton_RandomLayout, clicked, host, &Host::on_pushButton_RandomLayout_clicked);
    // Not every command follows the on_<widget>_<signal> naming; the member pointer, not the name,
    // decides which host member runs.
    connect(ui->pushButton_RotateComplex, clicked, host, &Host::rotateSelectedPolygons);
    connect(ui->pushButton_IncreaseComplexSize, clicked, host, &Host::scaleSelectedPolygons);
    connect(ui->pushButton_FlipAroundTwoVertices, clicked, host, &Host::flipSelectedPolygonAroundTwoVertices);
    connect(ui->pushButton_RotateAlongIncidentVertex, clicked, host,
            &Host::rotateSelectedPolygonAlongIncidentVertex);
    connect(ui->pushButton_CalcDegreeAndCardinality, clicked, host, &Host::calcDegreeAndCardinality);
    connect(ui->pushButton_HLBFGS_ArithOpt, clicked, host, &Host::on_pushButton_HLBFGS_ArithOpt_clicked);
    connect(ui->pushButton_HLBFGS_ArithOpt_WithDual, clicked, host,
            &Host::on_pushButton_HLBFGS_ArithOpt_WithDual_clicked);
    connect(ui->pushButton_HLBFGS_Monogon, clicked, host, &Host::on_pushButton_HLBFGS_Monogon_clicked);
    connect(ui->pushButton_HLBFGS_Monogon_Dual, clicked, host, &Host::on_pushButton_HLBFGS_Monogon_Dual_clicked);
    connect(ui->pushButton_ImproveContinuity, clicked, host, &Host::optimizeOrdering);
    connect(ui->pushButton_DualReorder, clicked, host, &Host::optimizeDualOrdering);
    connect(ui->pushButton_FixVerts, clicked, host, &Host::on_pushButton_FixVerts_clicked);
    connect(ui->pushButton_ClearFixedVert, clicked, host, &Host::on_pushButton_ClearFixedVert_clicked);
    connect(ui->pushButton_StopOptimization, clicked, host, &Host::on_pushButton_StopOptimization_clicked);
    connect(ui->pushButton_assignColorByDegree, clicked, host, &Host::assignReColorByDegree);
    connect(ui->pushButton_assignColorByCard, clicked, host, &Host::assignReColorByCard);
    connect(ui->pushButton_AssignColorByIndex, clicked, host, &Host::assignReColorByIndex);
    connect(ui->pushButton_AssignEntitiesColorsByIndex, clicked, host, &Host::assignEnColorByIndex);
    connect(ui->pushButton_AssignEntitiesColorsByCard, clicked, host, &Host::assignEnColorByCard);
    connect(ui->pushButton_AssignEntitiesColorsByDegree, clicked, host, &Host::assignEnColorByDegree);
    connect(ui->pushButton_SyncDualElements, clicked, host, &Host::syncDualElementColor);
    connect(ui->pushButton_SyncViewZooming, clicked, host, &Host::syncDualZooming);
    connect(ui->pushButton_ResetMonogonsAngles, clicked, host, &Host::ResetMonogonsAngles);
    connect(ui->pushButton_GridLayoutCircle, clicked, host, &Host::on_pushButton_GridLayoutCircle_clicked);
    connect(ui->pushButton_ScaleLayout, clicked, host, &Host::scaleLayout);
    connect(ui->pushButton_RotateLayout, clicked, host, &Host::rotateLayout);
    connect(ui->pushButton_VerticaReflectLayout, clicked, host, &Host::vreflectLayout);
    connect(ui->pushButton_horizontalReflectLayout, clicked, host, &Host::hreflectLayout);
    connect(ui->pushButton_DiagonalMajorReflectLayout, clicked, host, &Host::d1reflectLayout);
    connect(ui->pushButton_DiagonalMinorReflectLayout, clicked, host, &Host::d2reflectLayout);
    connect(ui->pushButton_RecenterView, clicked, host, &Host::recenterView);
    connect(ui->pushButton_CalcAverageLength, clicked, host, &Host::on_pushButton_CalcAverageLength_clicked);
    // clicked(bool) passes the box's new checked state on to each set_ member.
    connect(ui->checkBox_ShowEntities, checked, host, &Host::set_ShowEntities);
    connect(ui->checkBox_ShowRelationships, checked, host, &Host::set_ShowRelationships);
    connect(ui->checkBox_ShowEntityLabels, checked, host, &Host::set_ShowEntityLabels);
    connect(ui->checkBox_showRelationshipLabels, checked, host, &Host::set_ShowRelationshipLabels);
    connect(ui->checkBox_ShowEntityIndices, checked, host, &Host::set_ShowEntityIndices);
    connect(ui->checkBox_ShowRelationshipIndices, checked, host, &Host::set_ShowRelationshipIndices);
    connect(ui->checkBox_EntityDegreeFilter, checked, host, &Host::set_EntityDegreeFilter);
    connect(ui->checkBox_RelationshipDegreeFilter, checked, host, &Host::set_RelationshipDegreeFilter);
    connect(ui->checkBox_EntityCardinalityFilter, checked, host, &Host::set_EntityCardinalityFilter);
    connect(ui->checkBox_polygonCardinalityFilter, checked, host, &Host::set_polygonCardinalityFilter);
    connect(ui->checkBox_EntityIndexFilter, checked, host, &Host::set_EntityIndexFilter);
    connect(ui->checkBox_RelationshipIndexFilter, checked, host, &Host::set_RelationshipIndexFilter);
    // When one of these radio buttons takes the check from the other in an exclusive group, both
    // slots run, one with true and one with false.
    connect(ui->radioButton_PrimeVisWidget, toggled, host, &Host::set_PrimeVisWidget_focused);
    connect(ui->radioButton_DualVisWidget, toggled, host, &Host::set_DualVisWidget_focused);
    // valueChanged fires for values set in code as well as by the user, and with Qt's default
    // keyboard tracking on each keystroke, so the host sees each bound as it is typed.
    connect(ui->spinBox_VertexMinDegree, intValue, host, &Host::on_spinBox_VertexMinDegree_valueChanged);
    connect(ui->spinBox_VertexMaxDegree, intValue, host, &Host::on_spinBox_VertexMaxDegree_valueChanged);
    connect(ui->spinBox_PolyMinDegree, intValue, host, &Host::on_spinBox_PolyMinDegree_valueChanged);
    connect(ui->spinBox_PolyMaxDegree, intValue, host, &Host::on_spinBox_PolyMaxDegree_valueChanged);
    connect(ui->spinBox_RelationshipCardinalityBottom, intValue, host,
            &Host::on_spinBox_RelationshipCardinalityBottom_valueChanged);
    connect(ui->spinBox_RelationshipCardinalityTop, intValue, host,
            &Host::on_spinBox_RelationshipCardinalityTop_valueChanged);
    connect(ui->spinBox_EntityCardinalityBottom, intValue, host,
            &Host::on_spinBox_EntityCardinalityBottom_valueChanged);
    connect(ui->spinBox_EntityCardinalityTop, intValue, host, &Host::on_spinBox_EntityCardinalityTop_valueChanged);
    connect(ui->spinBox_EntityIndexBottom, intValue, host, &Host::on_spinBox_EntityIndexBottom_valueChanged);
    connect(ui->spinBox_EntityIndexTop, intValue, host, &Host::on_spinBox_EntityIndexTop_valueChanged);
    connect(ui->spinBox_RelationshipIndexBottom, intValue, host,
            &Host::on_spinBox_RelationshipIndexBottom_valueChanged);
    connect(ui->spinBox_RelationshipIndexTop, intValue, host, &Host::on_spinBox_RelationshipIndexTop_valueChanged);
    // The double spin boxes pass their new value as a double on every change, in the same way as
    // the integer boxes above.
    connect(ui->doubleSpinBox_VertexSize, doubleValue, host, &Host::doubleSpinBox_VertexSize_valueChanged);
    connect(ui->doubleSpinBox_LensAngle, doubleValue, host, &Host::doubleSpinBox_LensAngle_valueChanged);
    connect(ui->doubleSpinBox_MonogonAspectRatio, doubleValue, host,
            &Host::doubleSpinBox_MonogonAspectRatio_valueChanged);
    connect(ui->doubleSpinBox_MonogonSize, doubleValue, host, &Host::doubleSpinBox_MonogonSize_valueChanged);
}
