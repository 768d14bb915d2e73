// An animated character as a game's author writes it on day one: the controller's parameters are
// listed and driven from the input, states are played and cross-faded by name, the current state
// is asked by name, and the head looks at a target through the IK pass.
using ZanthEngine;

[RequireComponent(typeof(Animator))]
public class DayOneCharacter : MonoBehaviour
{
    static readonly int s_Speed = Animator.StringToHash("Speed");
    static readonly int s_Grounded = Animator.StringToHash("Grounded");

    public Transform lookTarget;
    [Range(0f, 1f)] public float lookWeight = 0.8f;
    public float speedDamping = 0.1f;
    public string[] parameterNames = new string[0];

    Animator m_Animator;
    Transform m_Head;

    void Start()
    {
        m_Animator = GetComponent<Animator>();
        AnimatorControllerParameter[] parameters = m_Animator.parameters;
        parameterNames = new string[parameters.Length];
        for (int i = 0; i < parameters.Length; ++i)
        {
            AnimatorControllerParameter p = parameters[i];
            parameterNames[i] = p.name;
            if (p.type == AnimatorControllerParameterType.Float)
                m_Animator.SetFloat(p.nameHash, p.defaultFloat);
            else if (p.type == AnimatorControllerParameterType.Bool)
                m_Animator.SetBool(p.nameHash, p.defaultBool);
            else if (p.type == AnimatorControllerParameterType.Int)
                m_Animator.SetInteger(p.nameHash, p.defaultInt);
        }
        m_Head = m_Animator.GetBoneTransform(HumanBodyBones.Head);
        m_Animator.Play("Idle");
    }

    void Update()
    {
        float speed = new Vector2(Input.GetAxis("Horizontal"), Input.GetAxis("Vertical")).magnitude;
        m_Animator.SetFloat(s_Speed, speed, speedDamping, Time.deltaTime);
        m_Animator.SetBool(s_Grounded, true);
        if (Input.GetButtonDown("Fire1"))
            m_Animator.CrossFade("Wave", 0.2f);
        AnimatorStateInfo state = m_Animator.GetCurrentAnimatorStateInfo(0);
        if (state.IsName("Base Layer.Wave") && state.normalizedTime >= 1f)
            m_Animator.CrossFade("Idle", 0.25f, 0);
        if (state.IsTag("Busy"))
            return;
    }

    void OnAnimatorIK(int layerIndex)
    {
        if (lookTarget == null)
        {
            m_Animator.SetLookAtWeight(0f);
            return;
        }
        m_Animator.SetLookAtWeight(lookWeight);
        m_Animator.SetLookAtPosition(lookTarget.position);
        m_Animator.SetIKPositionWeight(AvatarIKGoal.RightHand, lookWeight);
        m_Animator.SetIKPosition(AvatarIKGoal.RightHand, lookTarget.position);
    }

    public float HeadHeight()
    {
        return m_Head != null ? m_Head.position.y - transform.position.y : 0f;
    }
}
