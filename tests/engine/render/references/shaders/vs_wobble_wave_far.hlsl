// Platform:		PC
// Shader Profile:	vs_3_0
// Vertex Format:	2052

#define ApplyMatrix(x,y) mul(y,x)
#define ApplyTranspose(x,y) mul(x,y)
#define qvM43 float4x3
#define qvM34 float3x4
const float4		util_vector0 : register(c0);
const float4		util_vector1 : register(c1);
const float4		util_vector2 : register(c2);
const float4		user_values0 : register(c4);
const float4		material_diffuse : register(c21);
const float4		material_specular : register(c22);
const float4		material_emissive : register(c23);
const float4		material_animation_info_0 : register(c27);
const float4		material_animation_info_1 : register(c28);
const float4		material_animation_info_2 : register(c29);
const float4		material_animation_info_3 : register(c30);
const float4		model_space_eye_pos : register(c20);
const float4x4	camera_matrix : register(c5);
const float4		global_ambient : register(c19);
const float4		light0_colour : register(c31);
const float4		light0_pos : register(c32);
const float4		light0_attenuation : register(c33);
const float4		stencil_cast_info : register(c26);
const qvM43	model_camera_matrix : register(c16);
const qvM43	model_world_matrix : register(c9);
const float4x4	model_screen_matrix : register(c12);
const float4x4	shadow_matrix0 : register(c43);
const float4x4	shadow_matrix1 : register(c47);
const float4x4	shadow_matrix2 : register(c51);
const float4x4	shadow_matrix3 : register(c55);
const float4x4	shadow_matrix4 : register(c59);
const float4x4	shadow_matrix5 : register(c63);
const float4x4	shadow_matrix6 : register(c67);
const float4x4	shadow_matrix7 : register(c71);
const float4 fog_values : register(c25);
struct VS_INPUT
{
	float4 position0 : POSITION0;
	float4 colour0 : COLOR0;
};
struct VS_OUTPUT
{
	float4 col : COLOR0;
	float4 position : POSITION;
};
#pragma warning( disable : 3557 )
#define Set2DTexcoordValue( pIndex, Out, pValue )do{\
}while(0)
VS_OUTPUT vsmain(VS_INPUT In)
{
	// These are declared here to help with the new shader compiler
	float NdotL;
	float NdotH;
	float4 MxL;
	float scalar_temp;
	float4 vector_temp;
	float4 vector_temp2;
	float4 vector_temp3;
	float4 lighting_coefficients;
	float3 position_camera_space;
	float3 normal_camera_space;
	float3 camera_space_vert_pos;
	float4 dir_to_light;
	float4 attenuation;
	float4 total_diffuse;
	float4 total_specular;
	float4 temp_mat_diffuse = 1.0f;
	float4 temp_mat_specular;
	float4 vector_source;
	float4 vertex_pos_lighting_space;
	float3 unpacked_normal;
	float4 unpacked_texcoords;
	float4 pp_velocity;
	float4 quaternion;
	float4 q_temp;
	float4 q_out;
	float4 index;
	VS_OUTPUT Out=(VS_OUTPUT)0;
	vector_source = In.position0;
	vector_source.xyz += (user_values0.xyz * sin(user_values0.w) * In.colour0.a);
	float amplitude = user_values0.x * vector_source.y;
	float4 wave = amplitude * float4(sin(user_values0.w + vector_source.x), cos(user_values0.w + vector_source.z), 0, 0);
	vector_source += wave;
	Out.position = ApplyMatrix(vector_source, model_screen_matrix);
	Out.col = 1.0f;
	float out_alpha = 1.0f;
	Out.col.w = out_alpha;
	Out.position = Out.position.xyww;
	return Out;
}
