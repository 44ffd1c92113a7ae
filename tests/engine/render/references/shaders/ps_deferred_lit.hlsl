// Platform:		PC_DX9

// Declare the samplers
sampler2D SAMPLER_0 : register(s1);
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
struct _light_0_struct
{
	float4	col;
	float4	pos;
};
_light_0_struct light_0 : register( c0 );
qvM43 ModelToWorld : register( c2 );
float4 AmbientLightColour : register( c5 );
float4 EmissiveLightColour : register( c6 );
sampler SAMPLER_SSAO : register(s0);
struct PS_IN
{
	half4 Diffuse : COLOR0;
	float2 Texcoords : TEXCOORD0;
	float3 WorldPos : TEXCOORD1;
	float3 ModelSpaceNormal : TEXCOORD2;
	float3 WorldSpaceNormal : TEXCOORD3;
};
struct PS_OUT
{
	float4 RT0	: COLOR0;		// rgb==Diffuse a=SpecStrength
	float4 RT1	: COLOR1;		// rgb==normal a=SpecPower
	float4 RT2	: COLOR2;		// rgb==? a=MaterialID
};
#include <HLSL_Lighting.h>
float2 Get2DTexCoord( int pIndex, PS_IN In )
{
	if( pIndex == 0 ) return In.Texcoords.xy;
	return 0;
}
float4 DoFog( float4 pColour, PS_IN In )
{
	return pColour;
}
PS_OUT DoFog( PS_OUT pOut, PS_IN In )
{
	pOut.RT0 = DoFog( pOut.RT0, In );
	return pOut;
}
float4 GetWorldLightDir( int pIndex, PS_IN In )
{
	return 0.0f;
}
float4 GetWorldLightPos( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.pos;
	return 0.0f;
}
float4 GetLightColourInfo( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.col;
	return 0.0f;
}
float4 GetShadowInfo( int pIndex, PS_IN In )
{
	return 0.0f;
}
float4 GetGoboInfo( int pIndex, PS_IN In )
{
	return 0.0f;
}
float3 GetWorldVertexPos( PS_IN In ){ return In.WorldPos; }
float3 GetModelSpaceVertexNormal( PS_IN In ){ return normalize( In.ModelSpaceNormal ); }
float3 GetWorldSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }
float3 GetAmbientLight( PS_IN In ) { return AmbientLightColour.rgb; }
float3 GetEmissiveLight() { return EmissiveLightColour.rgb; }
float3 GetLightingSpaceVertexPos( PS_IN In ){ return In.WorldPos; }
float3 GetLightingSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }
float3 GetLightingSpaceLightDir( int pIndex, PS_IN In ){ return -GetWorldLightDir( pIndex, In ).xyz; }
float GetLightDirExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightDir( pIndex, In ).w; }
float3 GetLightingSpaceLightPos( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).xyz; }
float GetLightPosExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).w; }
float3 GetLightVector( int pIndex, PS_IN In ){ return GetLightingSpaceLightPos( pIndex, In ) - GetLightingSpaceVertexPos( In ); }
struct _LightingInfo
{
	float Opacity;
	float3 Normal;
	float3 DiffuseColour;
	float3 AmbientLight;
	float3 EmissiveLight;
};
_LightingInfo InitLightingInfo()
{
	_LightingInfo li = (_LightingInfo)0;
	li.Opacity = 1.0f;
	return li;
}
int GetNumMapsForLight( int pIndex, PS_IN In )
{
	return 1;
}
float4 GetSplitPlaneForLight( int pIndex, PS_IN In )
{
	return 0.0f;
}
float SampleShadowMap(PS_IN In, float4 pVertex_pos, sampler pShadow_map, sampler2D pTex, float pInv_shadow_res, float pShadow_epsilon)
{
		return (clamp( (pVertex_pos.z-pShadow_epsilon), 0.0, 1.0) <= tex2D(pShadow_map, pVertex_pos.xy).r);
}
float3 GetShadowfactor( int pIndex, float NdotL, PS_IN In )
{
#define INV_SHADOW_SIZE (GetShadowInfo( pIndex, In ).x)
#define SHADOW_EPSILON (GetShadowInfo( pIndex, In ).y)
	return 1;
}
float3 GetLightColour( int pIndex, float NdotL, PS_IN In )
{
	float3 attenuation = 1.0f;
	if( pIndex==0 )
	{
		//Point Light
		float3 light_dir = -GetLightVector(0, In );
		light_dir *= GetLightColourInfo( 0, In ).w;
		attenuation = saturate( 1.0f - dot(light_dir, light_dir));
		return GetLightColourInfo( pIndex, In ).rgb * GetShadowfactor( 0, NdotL, In ) * attenuation;
	}
	return 0;
}
float ComputeFresnel( float3 pEye_dir, float3 pNormal, float pR0 )
{
	return pR0 + (1.0f - pR0) * pow( 1.0f - abs( dot( pEye_dir, pNormal ) ), 4.5f );
}
#define DoLighting(a,b) (_DoLighting(a,b).RT0.rgba)
PS_OUT InitialiseOut()
{
	PS_OUT Out;
	Out.RT0 = 0;
	Out.RT1 = 0;
	Out.RT2 = 0;
	return Out;
}
PS_OUT _DoLighting( _LightingInfo pLighting_info, PS_IN In )
{
	PS_OUT Out = InitialiseOut();
	Out.RT0.rgb = pLighting_info.DiffuseColour.rgb;
	Out.RT0.a = 0.04;
	Out.RT1.rgb = EncodeNormal(pLighting_info.Normal);
	Out.RT1.a = 0.2f/256.0f;
	Out.RT2.gb = float2( 0, 0 );
	Out.RT2.ra = float2(0,1);
	return Out;
}
float GetSoftClipFactor(PS_IN In)
{
	return 1.0f;
}
PS_OUT DoAlphaFog( PS_OUT pOut, PS_IN In ){
	return pOut;
}
PS_OUT ps_main(PS_IN In)
{
	PS_OUT Out;
	float4 out_colour;
	float4 stage_colour = 1.0f;
	half out_alpha;
	float4 in_diffuse = In.Diffuse;
	out_colour = in_diffuse;
	// Do all the texture lookups
	half4 tex0 = half4(tex2D( SAMPLER_0, Get2DTexCoord( 0, In ) ));
	// *** Start doing the 'operations' ***
	out_colour = out_colour.rgba * tex0.rgba;
	// *** Finished doing the 'operations' ***
	_LightingInfo li = InitLightingInfo();
	li.AmbientLight = GetAmbientLight( In );
	li.EmissiveLight = tex0.rgb * GetEmissiveLight();
	li.Normal = GetLightingSpaceVertexNormal( In );
	li.DiffuseColour = out_colour.rgb;
	Out = _DoLighting( li, In );
	return Out;
}
