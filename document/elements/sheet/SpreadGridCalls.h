#pragma once
// SpreadGridCalls: the grid control's operations (platform/grid/grid.h) that make, set up, size
// and colour a spreadsheet element's control.  The element makes these through the one
// installed object, whose defaults are the grid's own functions, so that a test can watch the
// calls (a recording subclass that forwards to the grid).  Queries go to the grid directly.
//
// Not owned: an installed object stays the installer's and must outlive its installation.

#include "platform/grid/grid.h"

class SpreadGridCalls {
public:
    virtual ~SpreadGridCalls() = default;

    // The installed calls; the grid's own when none is installed.
    static SpreadGridCalls& current();
    // Installs the calls (null: the grid's own again).
    static void install(SpreadGridCalls* calls);

    virtual SSHandle create(void* parent, long x, long y, long width, long height, int id) {
        return grid_create(parent, x, y, width, height, id);
    }
    virtual void destroy(SSHandle g) { grid_destroy(g); }
    virtual void setUserData(SSHandle g, void* data) { grid_set_user_data(g, data); }
    virtual void setHook(SSHandle g, SSHook* hook) { grid_set_hook(g, hook); }
    virtual bool setCreationFlag(SSHandle g, long flag) { return SSSetCreationFlag(g, flag); }
    virtual bool setRowCount(SSHandle g, long rows) { return SSSetRowCount(g, rows); }
    virtual bool setColumnCount(SSHandle g, long columns) { return SSSetColumnCount(g, columns); }
    virtual bool initCellTypeRecord(SSHandle g, SSCellTypeRecord* record, long style) {
        return SSInitCellTypeRecord(g, record, style);
    }
    virtual bool applyCellType(SSHandle g, long column, long row, const SSCellTypeRecord* record) {
        return SSApplyCellType(g, column, row, record);
    }
    virtual bool setNotifyProc(SSHandle g, SSNotifyProc proc) { return SSSetNotifyProc(g, proc); }
    virtual bool setBoolOption(SSHandle g, int option, bool on) { return SSSetBoolOption(g, option, on); }
    virtual bool setInitialMode(SSHandle g, long mode) { return SSSetInitialMode(g, mode); }
    virtual uint16_t setUnitMode(SSHandle g, uint16_t mode) { return SSSetUnitMode(g, mode); }
    virtual bool setRowHeight(SSHandle g, long row, long height) { return SSSetRowHeight(g, row, height); }
    virtual bool setColumnWidth(SSHandle g, long column, long width) { return SSSetColumnWidth(g, column, width); }
    virtual bool setBackColorStyle(SSHandle g, long style) { return SSSetBackColorStyle(g, style); }
    virtual bool setBlockColor(SSHandle g, long column1, long row1, long column2, long row2, long background,
                               long foreground) {
        return SSSetBlockColor(g, column1, row1, column2, row2, background, foreground);
    }
    virtual bool setCellColor(SSHandle g, long column, long row, long background, long foreground) {
        return SSSetCellColor(g, column, row, background, foreground);
    }
};
