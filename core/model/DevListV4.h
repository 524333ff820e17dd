#pragma once

namespace tervane {

class TTypeListV4;
class TcmdParms;

// Root of the model of one installation; handed to every frame.
class TMainDBParamsV4 {
public:
    TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms);

    TTypeListV4* TypeList() const { return typeList_; }
    TcmdParms* CmdParms() const { return cmdParms_; }

private:
    TTypeListV4* typeList_;
    TcmdParms* cmdParms_;
};

}  // namespace tervane
