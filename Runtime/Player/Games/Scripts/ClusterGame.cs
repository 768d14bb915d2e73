// The cluster rendering game: two players of a build with cluster rendering on 127.0.0.1, the
// master started with "-server 1 *:PORT", the slave with "-client 3 127.0.0.1:PORT *:* 30000".
// Each seeds the global random generator differently at its start (the master 12345, the slave
// 999) and draws one whole number in [0, 1000000) in every frame's Update; at its fifth Update each
// says what it drew, its role and its node index. The slave then quits; the master quits at its
// tenth Update.
using ZanthEngine;

public class ClusterGame : ModuleGame
{
    const int kReportUpdate = 5;
    const int kMasterUpdates = 10;

    int m_Updates;

    void Start()
    {
        Random.InitState(ClusterNetwork.isMasterOfCluster ? 12345 : 999);
    }

    void Update()
    {
        ++m_Updates;
        int drawn = Random.Range(0, 1000000);
        if (m_Updates == kReportUpdate)
        {
            string role = ClusterNetwork.isMasterOfCluster ? "master" : "slave";
            Say(role + " drew at update " + m_Updates + " " + drawn + " node " + ClusterNetwork.nodeIndex + " disconnected " +
                (ClusterNetwork.isDisconnected ? 1 : 0));
            if (!ClusterNetwork.isMasterOfCluster)
                Finish();
        }
        if (m_Updates == kMasterUpdates)
            Finish();
    }
}
